#pragma once

#include "platform/WindowSystem.h"
#include "workspaces/WindowInfo.h"
#include "workspaces/WorkspaceServices.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Timer;

// The working directory behind terminal windows: read from the shell process
// under the terminal when a workspace is saved, and typed back as a cd line into
// the terminal window restored for it (or the front one) when it is restored.
class TerminalContextDetector {
public:
    static inline const QString detectionMethod = QStringLiteral("/proc/<shell pid>/cwd");
    static constexpr double detectionQuality = 0.9;
    static constexpr std::chrono::milliseconds focusTimeout{2000};
    static constexpr std::chrono::milliseconds focusPoll{50};

    explicit TerminalContextDetector(const WorkspaceServices& services);
    ~TerminalContextDetector();

    // A window of a known terminal emulator, by its class or instance name.
    static bool isTerminalWindow(const SystemWindow& window);

    // The folder of the longest of folders that the title shows as a whole path,
    // or below home as "~/…" (shells put it there in their prompt); none when
    // none is shown or two folders of one length are.
    static std::optional<QString> folderShownInTitle(const QString& title, const QStringList& folders,
                                                     const QString& home);

    // The directory of the window's shell; none for other windows and for "/".
    // The shell is the first zsh, bash or fish below the window's terminal
    // process; a process that shows several windows (GNOME Terminal, Konsole)
    // gives its shells no window, so there it is the shell whose folder the
    // window's title shows. reason (when given) says why there is none.
    std::optional<QString> currentDirectory(const SystemWindow& window, QString* reason = nullptr);
    // As currentDirectory, logged as a workspace is saved.
    std::optional<QString> detectWorkingDirectory(const WindowInfo& info, const SystemWindow& window);

    // Focuses the terminal window (the front one when none is given), waits
    // (bounded) until it has the focus and runs its shell, then types
    // cd '<directory>' and Return, quoted for the shell at its prompt there; a
    // shell already in the folder gets nothing typed. done(false) on any failure,
    // and without typing when a shell of that terminal is not at its prompt
    // (another program holds the terminal's foreground) or the folder's name
    // cannot be typed safely.
    void restoreWorkingDirectory(const QString& directory, std::function<void(bool)> done);
    void restoreWorkingDirectory(const QString& directory, std::optional<quint64> window,
                                 std::function<void(bool)> done);

    // Synthetic keystrokes work and a terminal window is open.
    bool checkTerminalPermission();
    // As the check; when it fails, an alert says what is missing.
    bool requestTerminalAutomationPermission();

private:
    std::optional<SystemWindow> frontTerminalWindow();
    // The topmost shell on each branch below pid, breadth first.
    QList<qint64> shellsBelow(qint64 pid);
    // The cd line for the shells of the terminal process, each of which must
    // be at its prompt; nothing, with the reason, when none may be typed.
    std::optional<QString> cdLineFor(qint64 terminalPid, const QString& directory, QString* reason);
    // The shell that holds the terminal of shell at its prompt: shell itself, or
    // a shell started from it; nothing, with the reason, when another program does.
    std::optional<qint64> shellAtPrompt(qint64 shell, QString* reason);
    // A terminal just started whose shell does not run yet.
    bool shellStarting(qint64 terminalPid);
    // Until the window has the focus and ready() holds (its terminal runs a shell
    // at its prompt), bounded; done(whether it has the focus).
    void waitForFocus(quint64 window, std::function<bool()> ready, std::chrono::steady_clock::time_point start,
                      std::function<void(bool)> done);
    QString missingPrerequisite();

    WindowSystem& windowSystem_;
    ProcessTable& processes_;
    KeystrokeSender& keystrokes_;
    Clock& clock_;
    DialogService* dialogs_;
    std::unique_ptr<Timer> focusTimer_;
};
