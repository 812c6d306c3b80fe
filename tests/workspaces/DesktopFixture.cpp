#include "tests/workspaces/DesktopFixture.h"

#include "tests/support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <X11/Xlib.h>

namespace {

// Desktop entries the tests launch or recognise; GIO reads XDG_DATA_DIRS at its
// first use, so they are in place before main() runs.
QTemporaryDir& dataDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/parlovox-apps-XXXXXX"));
    return dir;
}

void writeEntry(const QString& id, const QString& body)
{
    QFile file(dataDir().path() + QStringLiteral("/applications/") + id);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArrayLiteral("[Desktop Entry]\nType=Application\n") + body.toUtf8());
}

const bool entriesWritten = [] {
    QDir().mkpath(dataDir().path() + QStringLiteral("/applications"));
    writeEntry(QStringLiteral("parlovox-test-terminal.desktop"),
               QStringLiteral("Name=Test Terminal\nExec=xterm -e bash --norc --noprofile\nStartupWMClass=XTerm\n"));
    writeEntry(QStringLiteral("parlovox-test-clock.desktop"),
               QStringLiteral("Name=Test Clock\nExec=xclock -name launchedclock -geometry 120x120+40+40\n"
                              "StartupWMClass=launchedclock\n"));
    // Hands its window to another process and ends, as single-instance and
    // D-Bus-activated applications do.
    writeEntry(QStringLiteral("parlovox-test-single.desktop"),
               QStringLiteral("Name=Single Clock\nExec=sh -c \"xclock -name singleclock -geometry 120x120+60+60 &\"\n"
                              "StartupWMClass=singleclock\n"));
    writeEntry(QStringLiteral("parlovox-test-silent.desktop"), QStringLiteral("Name=Silent App\nExec=sleep 60\n"));
    qputenv("XDG_DATA_DIRS", dataDir().path().toLocal8Bit());
    return true;
}();

} // namespace

QString DesktopFixture::applicationsDir()
{
    return dataDir().path() + QStringLiteral("/applications");
}

void DesktopFixture::SetUp()
{
    ASSERT_TRUE(entriesWritten);
    display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "no X display";
    windowSystem = std::make_unique<X11WindowSystem>(display);
    // The session's window manager may still be starting when the first test runs.
    if (!waitFor([&] { return windowSystem->hasWindowManager(); }))
        GTEST_SKIP() << "no EWMH window manager";
    keystrokes = std::make_unique<X11KeystrokeSender>(display, clock);
    services.emplace(WorkspaceServices{*windowSystem, screens, launcher, processes, *keystrokes, clock});
}

void DesktopFixture::TearDown()
{
    QList<qint64> pids;
    for (auto& program : programs_)
        pids << program->processId();
    for (quint64 id : clientsToKill_)
        XKillClient(display, id);
    XSync(display, False);
    for (auto& program : programs_) {
        program->kill();
        program->waitForFinished(3000);
    }
    programs_.clear();
    // The window manager drops a dead client's window a moment later; the next
    // test must not find it.
    const bool gone = waitFor([&] {
        for (const SystemWindow& w : windowSystem->managedWindows()) {
            if (pids.contains(w.pid) || std::find(clientsToKill_.begin(), clientsToKill_.end(), w.id) != clientsToKill_.end())
                return false;
        }
        return true;
    }, 5000);
    if (!gone) {
        for (const SystemWindow& w : windowSystem->managedWindows())
            ADD_FAILURE() << "left behind: " << w.title.toStdString() << " pid " << w.pid;
    }
    clientsToKill_.clear();
    keystrokes.reset();
    windowSystem.reset();
    if (display)
        XCloseDisplay(display);
    display = nullptr;
}

qint64 DesktopFixture::start(const QString& program, const QStringList& arguments, const QString& dir)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process->setProcessEnvironment(env);
    if (!dir.isEmpty())
        process->setWorkingDirectory(dir);
    process->start(program, arguments);
    if (!process->waitForStarted(5000))
        return 0;
    const qint64 pid = process->processId();
    programs_.push_back(std::move(process));
    return pid;
}

std::optional<SystemWindow> DesktopFixture::waitForWindow(const std::function<bool(const SystemWindow&)>& matches)
{
    std::optional<SystemWindow> found;
    waitFor([&] {
        for (const SystemWindow& w : windowSystem->managedWindows()) {
            if (matches(w) && w.isViewable) {
                found = w;
                return true;
            }
        }
        return false;
    }, 10000);
    if (!found)
        return found;
    // A window is viewable before the window manager has finished placing and
    // framing it: wait until its frame reads the same a few times in a row.
    QRect last = found->frame;
    int same = 0;
    waitFor([&] {
        QTest::qWait(50);
        const auto now = windowSystem->window(found->id);
        if (!now)
            return true;
        same = now->frame == last ? same + 1 : 0;
        last = now->frame;
        found->frame = last;
        return same >= 3;
    }, 2000);
    return found;
}

std::optional<SystemWindow> DesktopFixture::waitForWindowOfPid(qint64 pid)
{
    return waitForWindow([pid](const SystemWindow& w) { return w.pid == pid; });
}

std::optional<SystemWindow> DesktopFixture::waitForWindowNamed(const QString& instanceName)
{
    auto window = waitForWindow([&](const SystemWindow& w) { return w.instanceName == instanceName; });
    if (window)
        clientsToKill_.push_back(window->id);
    return window;
}

bool DesktopFixture::waitForPlacement(quint64 id, const QRect& frame, std::optional<qint64> desktop)
{
    return waitFor([&] {
        const auto w = windowSystem->window(id);
        return w && w->frame == frame && (!desktop || w->desktop == desktop);
    }, 5000);
}

void DesktopFixture::killClient(quint64 id)
{
    clientsToKill_.push_back(id);
}

bool DesktopFixture::startScene(Scene& scene)
{
    scene.oddDir = sceneDir_.path() + QStringLiteral("/it's a dir ä");
    scene.plainDir = sceneDir_.path() + QStringLiteral("/plain");
    if (!QDir().mkpath(scene.oddDir) || !QDir().mkpath(scene.plainDir))
        return false;
    const QStringList shell{QStringLiteral("-e"), QStringLiteral("bash"), QStringLiteral("--norc"),
                            QStringLiteral("--noprofile")};
    scene.oddPid = start(QStringLiteral("xterm"),
                         QStringList{QStringLiteral("-T"), QStringLiteral("Shell Odd"), QStringLiteral("-geometry"),
                                     QStringLiteral("80x20+100+100")} + shell,
                         scene.oddDir);
    scene.plainPid = start(QStringLiteral("xterm"),
                           QStringList{QStringLiteral("-T"), QStringLiteral("Shell Plain"), QStringLiteral("-geometry"),
                                       QStringLiteral("60x10+700+500")} + shell,
                           scene.plainDir);
    start(QStringLiteral("xclock"), {QStringLiteral("-geometry"), QStringLiteral("200x180+1200+200")});
    const auto odd = waitForWindowOfPid(scene.oddPid);
    const auto plain = waitForWindowOfPid(scene.plainPid);
    const auto clock = waitForWindowNamed(QStringLiteral("xclock"));
    if (!odd || !plain || !clock)
        return false;
    scene.odd = *odd;
    scene.plain = *plain;
    scene.clock = *clock;
    // The shells must run before their folders can be read: a child that has
    // not yet exec'd bash still carries the terminal's name.
    const auto shellRuns = [&](qint64 terminal) {
        for (const qint64 child : processes.children(terminal)) {
            if (processes.name(child) == QStringLiteral("bash"))
                return true;
        }
        return false;
    };
    return waitFor([&] { return shellRuns(scene.oddPid) && shellRuns(scene.plainPid); });
}
