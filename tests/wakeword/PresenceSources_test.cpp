#include "platform/linux/dbus/FreedesktopScreenLockSource.h"
#include "tests/support/FakeClock.h"
#include "tests/support/WaitFor.h"
#include "tests/support/FakePresenceSources.h"
#include "wakeword/PresenceMonitor.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Both lookup slots return this path, and the tests expect the source to take it as its own
// session.
const QString kSessionPath = "/org/freedesktop/login1/session/_3parlovox";

// The part of logind's manager the lock source asks: which session is mine.
class Login1Manager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // When this is false, lookup calls stay pending, which lets a test check how the source copes
    // with a logind that never answers.
    bool answers = true;

public slots:
    QDBusObjectPath GetSession(const QString&) { return reply(); }
    QDBusObjectPath GetSessionByPID(uint) { return reply(); }

private:
    QDBusObjectPath reply()
    {
        // With a delayed reply, QtDBus does not send the returned value, and since nothing replies
        // later, the caller gets no answer.
        if (!answers)
            setDelayedReply(true);  // and never reply
        return QDBusObjectPath(kSessionPath);
    }
};

// A private bus standing in for the system bus, with a logind stand-in on it.
class PrivateSystemBus {
public:
    PrivateSystemBus()
    {
        // With --print-address=1 the daemon writes its bus address to stdout as its first line,
        // which the constructor reads.
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        // If nothing arrives within 5 s, address_ stays empty and SetUp skips every test.
        if (!daemon_.waitForReadyRead(5000))
            return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateSystemBus()
    {
        // Killing the daemon and then waiting ensures it does not outlive the test binary.
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// This is shared by the whole suite. It is created before any fixture, because the fixture's
// source member opens the system bus on construction.
PrivateSystemBus* systemBus = nullptr;

class ScreenLockSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        systemBus = new PrivateSystemBus;
        // Before anything in this process opens the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus->address().toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete systemBus;
        systemBus = nullptr;
    }

    void SetUp() override
    {
        if (systemBus->address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not start";
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // The system bus now resolves to the private daemon through the environment variable set
        // in SetUpTestSuite.
        ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
        // This is a separate named connection, so the logind name belongs to a different sender
        // than the source's own connection; the impostor test depends on that distinction.
        logind = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(systemBus->address(), "logind"));
        ASSERT_TRUE(logind->isConnected());
        ASSERT_TRUE(logind->registerObject("/org/freedesktop/login1", &manager, QDBusConnection::ExportAllSlots));
        // The object is registered before the name is claimed, so the source's lookup finds the
        // manager as soon as the name appears.
        ASSERT_TRUE(logind->registerService("org.freedesktop.login1"));
        // Screen saver signals come from their own session bus connection rather than from the
        // source's connection.
        screenSaver = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "screensaver"));
        monitor.setOnStateChange([this](PresenceMonitor::State state) { reports.push_back(state); });
    }
    void TearDown() override
    {
        // Stopping first means no source handler is still connected when the named connections go
        // away.
        monitor.stop();
        if (logind) {
            logind->unregisterService("org.freedesktop.login1");
            logind->unregisterObject("/org/freedesktop/login1");
            // This removes the named connection from QtDBus's registry; the unique_ptr copy is
            // left disconnected.
            QDBusConnection::disconnectFromBus("logind");
        }
        if (screenSaver)
            QDBusConnection::disconnectFromBus("screensaver");
    }

    // The monitor as the controller enables it, once the session is known.
    void enable()
    {
        // The spy is made before the observers start, so a lookup that finishes quickly is not
        // missed.
        QSignalSpy lookup(&source, &FreedesktopScreenLockSource::sessionLookupFinished);
        monitor.startLockObservers();
        monitor.startPolling();
        monitor.evaluate(true);
        ASSERT_TRUE(waitFor([&] { return lookup.count() > 0; }));
        // Argument 0 is the success flag and argument 1 is the message printed on failure.
        ASSERT_TRUE(lookup.first().at(0).toBool()) << lookup.first().at(1).toString().toStdString();
        // Clearing here means each test sees only the reports caused by its own signals.
        reports.clear();
    }

    static void emitSignal(QDBusConnection& bus, const QString& path, const QString& interface, const QString& name,
                           const QVariantList& arguments = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        ASSERT_TRUE(bus.send(signal));
    }
    void sessionSignal(const QString& name, const QString& path = kSessionPath)
    {
        emitSignal(*logind, path, "org.freedesktop.login1.Session", name);
    }
    bool becomes(PresenceMonitor::State state)
    {
        // This waits until the latest report is the given state, not merely any report.
        return waitFor([&] { return !reports.empty() && reports.back() == state; });
    }

    Login1Manager manager;
    std::unique_ptr<QDBusConnection> logind;
    std::unique_ptr<QDBusConnection> screenSaver;
    FreedesktopScreenLockSource source{QDBusConnection::systemBus(), QDBusConnection::sessionBus(), 500};
    FakeIdleTimeSource idleTime;
    FakeClock clock;
    PresenceMonitor monitor{source, idleTime, clock};
    std::vector<PresenceMonitor::State> reports;
};

} // namespace

using State = PresenceMonitor::State;

TEST_F(ScreenLockSourceTest, LoginSessionLockAndUnlockDriveTheState)
{
    enable();
    EXPECT_EQ(source.sessionPath(), kSessionPath);

    sessionSignal("Lock");
    ASSERT_TRUE(becomes(State::locked));
    sessionSignal("Unlock");
    ASSERT_TRUE(becomes(State::present));

    // The arguments follow the PropertiesChanged layout: interface name, changed properties, and
    // invalidated property names.
    emitSignal(*logind, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
               {QString("org.freedesktop.login1.Session"), QVariantMap{{"LockedHint", true}}, QStringList()});
    ASSERT_TRUE(becomes(State::locked));
    emitSignal(*logind, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
               {QString("org.freedesktop.login1.Session"), QVariantMap{{"LockedHint", false}}, QStringList()});
    ASSERT_TRUE(becomes(State::present));
    EXPECT_EQ(reports, (std::vector<State>{State::locked, State::present, State::locked, State::present}));
}

TEST_F(ScreenLockSourceTest, ScreenSaverActiveChangedDrivesTheState)
{
    enable();
    emitSignal(*screenSaver, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    ASSERT_TRUE(becomes(State::locked));
    // The test expects ActiveChanged on /ScreenSaver to count as well as on
    // /org/freedesktop/ScreenSaver.
    emitSignal(*screenSaver, "/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {false});
    ASSERT_TRUE(becomes(State::present));
}

TEST_F(ScreenLockSourceTest, OtherSessionsAndImpostorsAreIgnored)
{
    enable();
    // Another user's session, and a program without the logind name on our session's path.
    sessionSignal("Lock", "/org/freedesktop/login1/session/c7");
    QDBusConnection impostor = QDBusConnection::connectToBus(systemBus->address(), "impostor");
    emitSignal(impostor, kSessionPath, "org.freedesktop.login1.Session", "Lock");
    // A real signal after them shows both had their chance to arrive.
    sessionSignal("Unlock");
    ASSERT_TRUE(becomes(State::present));
    // A single present report shows that neither the foreign session's Lock nor the impostor's
    // Lock produced a locked state.
    EXPECT_EQ(reports, std::vector<State>{State::present});
    QDBusConnection::disconnectFromBus("impostor");
}

TEST_F(ScreenLockSourceTest, NothingArrivesAfterStop)
{
    enable();
    monitor.stop();
    sessionSignal("Lock");
    emitSignal(*screenSaver, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    // The 300 ms wait gives any remaining handler time to receive the two signals.
    QTest::qWait(300);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(monitor.state(), State::present);
}

TEST_F(ScreenLockSourceTest, SilentLogindEndsTheLookupAndTheScreenSaverStillCounts)
{
    // With logind silent, the lookup can only end without an answer.
    manager.answers = false;
    QSignalSpy lookup(&source, &FreedesktopScreenLockSource::sessionLookupFinished);
    monitor.startLockObservers();

    // The lookup must report failure within 3 s, and after that screen saver signals still lock.
    ASSERT_TRUE(waitFor([&] { return lookup.count() > 0; }, 3000));
    EXPECT_FALSE(lookup.first().at(0).toBool());
    emitSignal(*screenSaver, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    ASSERT_TRUE(becomes(State::locked));
}

#include "PresenceSources_test.moc"
