// The running program driven by parlovox-ctl over the private session bus.
#include "platform/linux/x11/X11WindowSystem.h"
#include "tests/support/WaitFor.h"
#include "tests/support/WorkspaceSamples.h"
#include "workspaces/WorkspaceCodec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>

namespace {

struct CtlResult {
    int code = -1;
    QString out;
    QString err;
};

CtlResult ctl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PARLOVOX_CTL), arguments);
    CtlResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(3000);
        result.err = QStringLiteral("parlovox-ctl did not finish");
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QStringList listedNames()
{
    const CtlResult list = ctl({QStringLiteral("workspace"), QStringLiteral("list")});
    QStringList names;
    for (const QString& line : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char('\t'), 0, 0);
    return names;
}

class WorkspacesCtl : public testing::Test {
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        windows = std::make_unique<X11WindowSystem>(display);
        ASSERT_TRUE(waitFor([&] { return windows->hasWindowManager(); }));
        storageDir = home.filePath(QStringLiteral("data/Parlovox/Workspaces"));
        ASSERT_TRUE(QDir().mkpath(storageDir));
    }

    void TearDown() override
    {
        stopApp();
        if (terminal.state() != QProcess::NotRunning) {
            terminal.kill();
            terminal.waitForFinished(3000);
        }
        windows.reset();
        if (display)
            XCloseDisplay(display);
    }

    QString file() const { return storageDir + QStringLiteral("/workspaces.json"); }

    WorkspaceList readFile() const
    {
        QFile f(file());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return WorkspaceCodec::decode(f.readAll()).value_or(WorkspaceList{});
    }

    void writeFile(const WorkspaceList& list) const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WorkspaceCodec::encode(list).value());
    }

    // Starts the program with its own data folder and waits until the bus knows it.
    void startApp()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/parlovox-test"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(PARLOVOX_BINARY), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(waitFor([] { return ctl({QStringLiteral("workspace"), QStringLiteral("list")}).code == 0; }, 15000));
    }

    void stopApp()
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.terminate();
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(3000);
        }
        output += app.readAll();
    }

    SystemWindow startTerminal()
    {
        terminal.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("60x10+100+100"),
                                                 QStringLiteral("-e"), QStringLiteral("bash"), QStringLiteral("--norc")});
        EXPECT_TRUE(terminal.waitForStarted());
        std::optional<SystemWindow> found;
        EXPECT_TRUE(waitFor([&] {
            for (const SystemWindow& w : windows->managedWindows()) {
                if (w.pid == terminal.processId() && w.isViewable)
                    found = w;
            }
            return found.has_value();
        }, 10000));
        return found.value_or(SystemWindow{});
    }

    void moveAway(quint64 id)
    {
        ASSERT_TRUE(windows->setPosition(id, QPoint(900, 600), nullptr));
        ASSERT_TRUE(waitFor([&] { return windows->window(id)->frame.topLeft() == QPoint(900, 600); }));
    }

    bool waitForFrame(quint64 id, const QRect& frame)
    {
        return waitFor([&] { return windows->window(id) && windows->window(id)->frame == frame; });
    }

    QTemporaryDir home;
    QString storageDir;
    Display* display = nullptr;
    std::unique_ptr<X11WindowSystem> windows;
    QProcess app;
    QProcess terminal;
    QByteArray output;
};

// A second start must not double the tray icons and hot keys: it shows the
// running instance's window and exits 0, and the first keeps answering.
TEST_F(WorkspacesCtl, ASecondStartShowsTheRunningInstancesWindowAndEnds)
{
    startApp();
    const auto recordingWindowShown = [&] {
        for (const SystemWindow& w : windows->managedWindows()) {
            if (w.pid == app.processId() && w.title == QStringLiteral("Parlovox") && w.isViewable)
                return true;
        }
        return false;
    };
    ASSERT_FALSE(recordingWindowShown()) << "no window opens at start";

    QProcess second;
    second.setProcessEnvironment(app.processEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(PARLOVOX_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second start ends by itself";
    const QString secondOutput = QString::fromUtf8(second.readAll());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondOutput.toStdString();
    EXPECT_TRUE(secondOutput.contains(QStringLiteral("Parlovox is already running: its window is shown")))
        << secondOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains(QStringLiteral("could not be registered"))) << "no hot key was tried";
    EXPECT_TRUE(waitFor(recordingWindowShown, 10000)) << "the first instance shows its recording window";
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_EQ(ctl({QStringLiteral("workspace"), QStringLiteral("list")}).code, 0);
}

TEST_F(WorkspacesCtl, NotRunningIsSaidAndFails)
{
    const CtlResult result = ctl({QStringLiteral("workspace"), QStringLiteral("list")});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err.trimmed(), QStringLiteral("parlovox-ctl: Parlovox is not running"));
}

TEST_F(WorkspacesCtl, SaveMoveRestoreAndTheListSurvivesARestart)
{
    // Older workspaces, stored in neither date order.
    WorkspaceList seeded;
    for (const auto& [name, day] : {std::pair{"Middle", 2}, {"Oldest", 1}, {"Newest", 3}}) {
        WorkspaceConfiguration w = WorkspaceSamples::workspace(QString::fromUtf8(name), 1);
        w.createdAt = WorkspaceSamples::utc(2025, 3, day, 8, 0, 0);
        seeded << w;
    }
    writeFile(seeded);
    const SystemWindow shell = startTerminal();
    startApp();

    const CtlResult saved = ctl({QStringLiteral("workspace"), QStringLiteral("save"), QStringLiteral("Round Trip")});
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    const QRect home = windows->window(shell.id)->frame;
    moveAway(shell.id);
    const CtlResult restored = ctl({QStringLiteral("workspace"), QStringLiteral("restore"), QStringLiteral("Round Trip")});
    EXPECT_EQ(restored.code, 0) << restored.err.toStdString();
    EXPECT_TRUE(waitForFrame(shell.id, home));

    const QStringList order{"Round Trip", "Newest", "Middle", "Oldest"};
    EXPECT_EQ(listedNames(), order);
    const CtlResult missing = ctl({QStringLiteral("workspace"), QStringLiteral("restore"), QStringLiteral("Nope")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("could not be found"))) << missing.err.toStdString();

    stopApp();
    EXPECT_EQ(ctl({QStringLiteral("workspace"), QStringLiteral("list")}).code, 1);
    startApp();
    EXPECT_EQ(listedNames(), order) << "newest first after a restart too";

    EXPECT_EQ(ctl({QStringLiteral("workspace"), QStringLiteral("delete"), QStringLiteral("Middle")}).code, 0);
    EXPECT_EQ(listedNames(), (QStringList{"Round Trip", "Newest", "Oldest"}));
    EXPECT_EQ(readFile().size(), 3);
}

// Saved on two displays, restored onto the one Xvfb screen: 80 % is a scaled
// restore, 60 % is refused unless forced, and forcing restores unscaled.
TEST_F(WorkspacesCtl, OtherMonitorSetupsAreScaledOrRefusedUnlessForced)
{
    const SystemWindow shell = startTerminal();
    startApp();
    ASSERT_EQ(ctl({QStringLiteral("workspace"), QStringLiteral("save"), QStringLiteral("Here")}).code, 0);
    stopApp();

    const WorkspaceList list = readFile();
    ASSERT_EQ(list.size(), 1);
    const WorkspaceConfiguration here = list.first();
    const auto index = std::find_if(here.windows.begin(), here.windows.end(),
                                    [&](const WindowInfo& w) { return w.frame == QRectF(windows->window(shell.id)->frame); });
    ASSERT_NE(index, here.windows.end()) << "the terminal was saved";
    const QRectF frame = index->frame;
    const MonitorInfo screen = here.monitors.first();
    ASSERT_EQ(screen.resolution, QSizeF(1920, 1080));

    // The terminal was on a second display of the same size to the right.
    WorkspaceConfiguration twoMonitors = here;
    twoMonitors.id = QUuid::createUuid();
    twoMonitors.name = QStringLiteral("Two Monitors");
    MonitorInfo right = screen;
    right.index = 1;
    right.isPrimary = false;
    right.frame = QRectF(1920, 0, 1920, 1080);
    twoMonitors.monitors = {screen, right};
    for (WindowInfo& w : twoMonitors.windows) {
        if (w.id == index->id) {
            w.frame = QRectF(1920 + 300, 200, frame.width(), frame.height());
            w.screen = 1;
        }
    }
    // The same, but the first display was three times as large: 60 %.
    WorkspaceConfiguration farOff = twoMonitors;
    farOff.id = QUuid::createUuid();
    farOff.name = QStringLiteral("Far Off");
    farOff.monitors[0].frame = QRectF(0, 0, 5760, 3240);
    farOff.monitors[0].resolution = QSizeF(5760, 3240);
    farOff.monitors[1].frame.moveLeft(5760);
    for (WindowInfo& w : farOff.windows) {
        if (w.id == index->id)
            w.frame.moveTopLeft(QPointF(5760 + 300, 200));
    }
    writeFile({here, twoMonitors, farOff});
    startApp();

    moveAway(shell.id);
    const CtlResult scaled = ctl({QStringLiteral("workspace"), QStringLiteral("restore"), QStringLiteral("Two Monitors")});
    EXPECT_EQ(scaled.code, 0) << scaled.err.toStdString();
    // Moved by the scaling transform: the right display's origin maps onto the only one.
    EXPECT_TRUE(waitForFrame(shell.id, QRect(300, 200, int(frame.width()), int(frame.height()))))
        << windows->window(shell.id)->frame.x();

    moveAway(shell.id);
    const CtlResult refused = ctl({QStringLiteral("workspace"), QStringLiteral("restore"), QStringLiteral("Far Off")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Monitor setup mismatch. Score: 60.0%"))) << refused.err.toStdString();
    EXPECT_EQ(windows->window(shell.id)->frame.topLeft(), QPoint(900, 600)) << "nothing moved";

    const CtlResult forced = ctl({QStringLiteral("workspace"), QStringLiteral("restore"), QStringLiteral("Far Off"),
                                  QStringLiteral("--force")});
    EXPECT_EQ(forced.code, 0) << forced.err.toStdString();
    // Unscaled: the saved frame as it was, off to the right of this screen, is asked for.
    stopApp();
    EXPECT_TRUE(output.contains("Restoring workspace: Far Off")) << output.toStdString();
    EXPECT_EQ(output.count("Restoring workspace with scaling..."), 1) << "only the 80 % restore scaled";
}

// A closed terminal is started again and the answer says what came back; a
// window that cannot come back makes the command fail with the real counts.
TEST_F(WorkspacesCtl, RestoreSaysWhatCameBackAndFailsWhenSomethingDidNot)
{
    const SystemWindow shell = startTerminal();
    startApp();
    ASSERT_EQ(ctl({QStringLiteral("workspace"), QStringLiteral("save"), QStringLiteral("Shell")}).code, 0);
    terminal.kill();
    terminal.waitForFinished(3000);
    ASSERT_TRUE(waitFor([&] { return !windows->window(shell.id); }));

    // Terminals the program starts are ended with the test.
    QList<qint64> started;
    const auto collectTerminals = [&] {
        for (const SystemWindow& w : windows->managedWindows()) {
            if (w.className == QStringLiteral("XTerm") && !started.contains(w.pid))
                started << w.pid;
        }
    };
    const auto endTerminals = qScopeGuard([&] {
        collectTerminals();
        for (qint64 pid : started)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    });

    const CtlResult restored = ctl({QStringLiteral("workspace"), QStringLiteral("restore"), QStringLiteral("Shell")});
    collectTerminals();
    EXPECT_EQ(restored.code, 0) << restored.err.toStdString();
    EXPECT_EQ(started.size(), 1);
    const QRegularExpression complete(QStringLiteral("^(\\d+)/\\1 windows"));
    EXPECT_TRUE(complete.match(restored.out).hasMatch()) << restored.out.toStdString();

    stopApp();
    WorkspaceList list = readFile();
    ASSERT_EQ(list.size(), 1);
    WindowInfo gone = list.first().windows.first();
    gone.id = QUuid::createUuid();
    gone.appName = QStringLiteral("Parlovox No Such Program");
    gone.bundleIdentifier.reset();
    gone.context.reset();
    list.first().windows.append(gone);
    writeFile(list);
    startApp();
    const CtlResult partial = ctl({QStringLiteral("workspace"), QStringLiteral("restore"), QStringLiteral("Shell")});
    EXPECT_EQ(partial.code, 1);
    EXPECT_TRUE(partial.err.contains(QStringLiteral("Workspace restored in part: ")))
        << partial.err.toStdString();
    EXPECT_TRUE(partial.err.contains(QStringLiteral("not restored: Parlovox No Such Program")))
        << partial.err.toStdString();
}

} // namespace
