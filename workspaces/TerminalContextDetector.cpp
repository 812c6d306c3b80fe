#include "workspaces/TerminalContextDetector.h"

#include "common/ShellQuoter.h"
#include "common/TerminalEmulators.h"
#include "common/TypedTextCleaner.h"
#include "platform/Clock.h"
#include "platform/DialogService.h"
#include "platform/KeystrokeSender.h"
#include "platform/Log.h"
#include "platform/ProcessTable.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <deque>

namespace {

const QSet<QString>& shellNames()
{
    static const QSet<QString> names{QStringLiteral("zsh"), QStringLiteral("bash"), QStringLiteral("fish")};
    return names;
}

// Bounds the walk through a process tree that changes while it is read.
constexpr int maxProcessesVisited = 4096;
// Bounds the walk through shells started from shells.
constexpr int maxNestedShells = 16;

} // namespace

TerminalContextDetector::TerminalContextDetector(const WorkspaceServices& services)
    : windowSystem_(services.windowSystem)
    , processes_(services.processes)
    , keystrokes_(services.keystrokes)
    , clock_(services.clock)
    , dialogs_(services.dialogs)
{
}

TerminalContextDetector::~TerminalContextDetector() = default;

bool TerminalContextDetector::isTerminalWindow(const SystemWindow& window)
{
    return TerminalEmulators::isTerminalClass(window.className, window.instanceName);
}

std::optional<QString> TerminalContextDetector::folderShownInTitle(const QString& title, const QStringList& folders,
                                                                   const QString& home)
{
    const auto pathCharacter = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('_')
            || c == QLatin1Char('-') || c == QLatin1Char('~');
    };
    // Whole paths only: "/tmp" is not shown by "/var/tmp" or "/tmp/x".
    const auto shows = [&](const QString& path) {
        for (qsizetype at = title.indexOf(path); at >= 0; at = title.indexOf(path, at + 1)) {
            const qsizetype end = at + path.size();
            if ((at == 0 || !pathCharacter(title.at(at - 1))) && (end == title.size() || !pathCharacter(title.at(end))))
                return true;
        }
        return false;
    };
    std::optional<QString> best;
    qsizetype bestLength = 0;
    bool tie = false;
    for (const QString& folder : folders) {
        QStringList forms{folder};
        if (!home.isEmpty() && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
            forms.append(QLatin1Char('~') + folder.mid(home.size()));
        for (const QString& form : forms) {
            if (form.isEmpty() || !shows(form) || form.size() < bestLength)
                continue;
            if (form.size() == bestLength) {
                tie = tie || best != folder;
                continue;
            }
            tie = false;
            best = folder;
            bestLength = form.size();
        }
    }
    return tie ? std::nullopt : best;
}

std::optional<QString> TerminalContextDetector::currentDirectory(const SystemWindow& window, QString* reason)
{
    const auto none = [reason](const QString& why) -> std::optional<QString> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (!isTerminalWindow(window))
        return none(QStringLiteral("The window is not a terminal"));
    if (window.pid <= 0)
        return none(QStringLiteral("The window does not name its process"));
    const QList<qint64> shells = shellsBelow(window.pid);
    const QList<SystemWindow> all = windowSystem_.managedWindows();
    const auto windowsOfProcess = std::count_if(all.begin(), all.end(), [&](const SystemWindow& other) { return other.pid == window.pid; });
    if (windowsOfProcess > 1) {
        QStringList folders;
        for (qint64 shell : shells) {
            const auto cwd = processes_.workingDirectory(shell);
            if (cwd && !cwd->isEmpty() && *cwd != QLatin1String("/"))
                folders.append(*cwd);
        }
        if (auto shown = folderShownInTitle(window.title, folders, QDir::homePath()))
            return shown;
        return none(QStringLiteral("Terminal process %1 shows %2 windows; its shells cannot be told apart "
                                   "(the window's title shows none of their folders)")
                        .arg(window.pid)
                        .arg(windowsOfProcess));
    }
    if (shells.isEmpty())
        return none(QStringLiteral("No shell runs in the terminal window"));
    const auto cwd = processes_.workingDirectory(shells.first());
    if (!cwd || cwd->isEmpty() || *cwd == QLatin1String("/"))
        return none(QStringLiteral("The shell's folder cannot be read or is /"));
    return cwd;
}

std::optional<QString> TerminalContextDetector::detectWorkingDirectory(const WindowInfo& info,
                                                                       const SystemWindow& window)
{
    if (!isTerminalWindow(window))
        return std::nullopt;
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔍 Detecting working directory for Terminal window: ") + info.windowTitle;
    QString reason;
    const std::optional<QString> directory = currentDirectory(window, &reason);
    if (directory) {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ Method 2 (/proc): ") + *directory;
    } else {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ ") + reason;
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Could not detect working directory");
    }
    return directory;
}

std::optional<SystemWindow> TerminalContextDetector::frontTerminalWindow()
{
    const QList<SystemWindow> windows = windowSystem_.managedWindows();
    const std::optional<qint64> current = windowSystem_.currentDesktop();
    const QList<quint64> stacking = windowSystem_.stackingOrder();
    for (auto id = stacking.crbegin(); id != stacking.crend(); ++id) {
        const auto window = std::find_if(windows.begin(), windows.end(), [&](const SystemWindow& w) { return w.id == *id; });
        if (window == windows.end() || !isTerminalWindow(*window))
            continue;
        if (window->isViewable && (!window->desktop || !current || *window->desktop == *current
                                   || *window->desktop == WindowSystem::allDesktops))
            return *window;
    }
    return std::nullopt;
}

QList<qint64> TerminalContextDetector::shellsBelow(qint64 pid)
{
    QList<qint64> shells;
    std::deque<qint64> queue{pid};
    int visited = 0;
    while (!queue.empty() && visited++ < maxProcessesVisited) {
        const qint64 current = queue.front();
        queue.pop_front();
        if (current != pid && shellNames().contains(processes_.name(current).value_or(QString()))) {
            shells.append(current);
            continue;
        }
        for (qint64 child : processes_.children(current))
            queue.push_back(child);
    }
    return shells;
}

bool TerminalContextDetector::shellStarting(qint64 terminalPid)
{
    if (terminalPid <= 0)
        return false;
    // Forked but not yet exec'd, a child still carries the terminal's name.
    const QList<qint64> children = processes_.children(terminalPid);
    const auto name = processes_.name(terminalPid);
    return children.isEmpty()
        || std::any_of(children.begin(), children.end(), [&](qint64 child) { return processes_.name(child) == name; });
}

std::optional<qint64> TerminalContextDetector::shellAtPrompt(qint64 shell, QString* reason)
{
    for (int depth = 0; depth < maxNestedShells; ++depth) {
        const auto groups = processes_.groups(shell);
        if (!groups) {
            *reason = QStringLiteral("The shell %1 could not be read").arg(shell);
            return std::nullopt;
        }
        qint64 foreground = groups->terminalForegroundGroup;
        if (foreground == groups->processGroup) {
            // Without job control a command shares the shell's group.
            const QList<qint64> children = processes_.children(shell);
            const auto busy = std::find_if(children.begin(), children.end(), [&](qint64 child) {
                const auto childGroups = processes_.groups(child);
                return childGroups && childGroups->processGroup == foreground;
            });
            if (busy == children.end())
                return shell;
            foreground = *busy;
        }
        // A shell started from this one (fish run from bash) reads the keys in its place.
        const std::optional<QString> name = processes_.name(foreground);
        if (!name || !shellNames().contains(*name)) {
            *reason = QStringLiteral("The terminal runs %1, not its shell; nothing typed")
                          .arg(name.value_or(QStringLiteral("another program")));
            return std::nullopt;
        }
        shell = foreground;
    }
    *reason = QStringLiteral("The terminal runs shells nested too deep; nothing typed");
    return std::nullopt;
}

std::optional<QString> TerminalContextDetector::cdLineFor(qint64 terminalPid, const QString& directory, QString* reason)
{
    if (terminalPid <= 0) {
        *reason = QStringLiteral("The terminal window does not name its process");
        return std::nullopt;
    }
    const QList<qint64> shells = shellsBelow(terminalPid);
    if (shells.isEmpty()) {
        *reason = QStringLiteral("No shell runs in the terminal window");
        return std::nullopt;
    }
    // The window cannot say which of its process's shells (tabs, windows) gets
    // the keys, so each must be at its prompt and read the same line alike.
    std::optional<QString> line;
    for (qint64 shell : shells) {
        const std::optional<qint64> atPrompt = shellAtPrompt(shell, reason);
        if (!atPrompt)
            return std::nullopt;
        const QString program = processes_.name(*atPrompt).value_or(QString());
        const std::optional<ShellQuoter::Dialect> dialect = ShellQuoter::dialectOf(program);
        const std::optional<QString> word = dialect ? ShellQuoter::singleQuoted(directory, *dialect) : std::nullopt;
        if (!word) {
            *reason = QStringLiteral("The directory cannot be typed into %1").arg(program);
            return std::nullopt;
        }
        const QString next = QStringLiteral("cd ") + *word + QLatin1Char('\n');
        if (line && *line != next) {
            *reason = QStringLiteral("The terminal's shells read the directory's quotes differently; nothing typed");
            return std::nullopt;
        }
        line = next;
    }
    return line;
}

void TerminalContextDetector::restoreWorkingDirectory(const QString& directory, std::function<void(bool)> done)
{
    restoreWorkingDirectory(directory, std::nullopt, std::move(done));
}

void TerminalContextDetector::restoreWorkingDirectory(const QString& directory, std::optional<quint64> window,
                                                      std::function<void(bool)> done)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔄 Restoring Terminal working directory: ") + TypedTextCleaner::visible(directory);
    const auto fail = [&done](const QString& reason) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ ") + reason;
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Failed to restore working directory");
        done(false);
    };
    // A control character would be typed as a key of its own (a line break runs
    // the line), a format character would hide what the line does.
    if (directory.isEmpty() || !TypedTextCleaner::isPlain(directory)) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ Refused: ") + TypedTextCleaner::visible(directory);
        return fail(QStringLiteral("The directory cannot be typed into a shell"));
    }
    if (!keystrokes_.isAvailable())
        return fail(QStringLiteral("Synthetic keystrokes are not available (XTest)"));
    const std::optional<SystemWindow> target = window ? windowSystem_.window(*window) : frontTerminalWindow();
    if (!target)
        return fail(window ? QStringLiteral("The terminal window is gone")
                           : QStringLiteral("No terminal window is open on this desktop"));
    if (!isTerminalWindow(*target))
        return fail(QStringLiteral("The window is not a terminal"));
    // Nothing to type for a shell that is there already (a window that stayed open).
    if (currentDirectory(*target) == directory) {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ The shell is in that folder already");
        done(true);
        return;
    }
    QString error;
    if (!windowSystem_.activate(target->id, &error))
        return fail(QStringLiteral("Could not focus the terminal window: ") + error);

    // A terminal started by this restore may not run its shell yet, and a shell
    // may run a program for a moment (fish's prompt asks git): both are waited
    // for with the focus, bounded, and checked again then.
    const qint64 pid = target->pid;
    const auto ready = [this, pid, directory] {
        QString reason;
        return !shellStarting(pid) && cdLineFor(pid, directory, &reason).has_value();
    };
    waitForFocus(target->id, ready, clock_.steadyNow(), [this, directory, pid, done = std::move(done)](bool focused) {
        if (!focused) {
            qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ The terminal window did not get the keyboard focus");
            qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Failed to restore working directory");
            done(false);
            return;
        }
        // Checked again, and quoted for the shell in front now: a program may
        // have started while the focus was awaited.
        QString reason;
        const std::optional<QString> line = cdLineFor(pid, directory, &reason);
        if (!line) {
            qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ ") + reason;
            qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Failed to restore working directory");
            done(false);
            return;
        }
        QString typingError;
        if (!keystrokes_.typeText(*line, &typingError)) {
            qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ⚠️ Typing failed: ") + typingError;
            qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Failed to restore working directory");
            done(false);
            return;
        }
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ Working directory restored");
        done(true);
    });
}

void TerminalContextDetector::waitForFocus(quint64 window, std::function<bool()> ready,
                                           std::chrono::steady_clock::time_point start, std::function<void(bool)> done)
{
    const bool focused = windowSystem_.activeWindow() == window;
    if (focused && ready())
        return done(true);
    if (clock_.steadyNow() - start >= focusTimeout)
        return done(focused);
    focusTimer_ = clock_.singleShot(focusPoll, [this, window, ready = std::move(ready), start, done = std::move(done)]() mutable {
        waitForFocus(window, std::move(ready), start, std::move(done));
    });
}

QString TerminalContextDetector::missingPrerequisite()
{
    if (!keystrokes_.isAvailable())
        return QStringLiteral("XTest extension not available");
    const QList<SystemWindow> windows = windowSystem_.managedWindows();
    if (std::none_of(windows.begin(), windows.end(), [](const SystemWindow& w) { return isTerminalWindow(w); }))
        return QStringLiteral("no terminal window open");
    return {};
}

bool TerminalContextDetector::checkTerminalPermission()
{
    const QString missing = missingPrerequisite();
    if (!missing.isEmpty()) {
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("🔐 Terminal permission check: ❌ ") + missing;
        return false;
    }
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔐 Terminal permission check: ✅ granted (result: XTest and a terminal window)");
    return true;
}

bool TerminalContextDetector::requestTerminalAutomationPermission()
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔐 Requesting Terminal automation permission...");
    const QString missing = missingPrerequisite();
    if (missing.isEmpty()) {
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("  ✅ Permission granted");
        return true;
    }
    qCWarning(lcWorkspaces).noquote() << QStringLiteral("  ❌ Permission denied (") + missing + QLatin1Char(')');
    if (dialogs_) {
        AlertRequest alert;
        alert.style = AlertRequest::Style::informational;
        alert.message = QStringLiteral("Terminal Automation Permission Required");
        alert.informativeText = QStringLiteral(
            "Parlovox needs to type into a terminal window to save and restore workspace context "
            "(working directories).\n\n"
            "Currently missing: %1.\n\n"
            "To make it work:\n"
            "1. Use an X11 session (or XWayland) whose X server has the XTest extension\n"
            "2. Open a terminal window (xterm, GNOME Terminal, Konsole, …)\n\n"
            "No restart is needed.")
                                    .arg(missing);
        alert.buttons = {QStringLiteral("OK")};
        dialogs_->runAlert(alert);
    }
    return false;
}
