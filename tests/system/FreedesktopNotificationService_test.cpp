#include "platform/linux/dbus/FreedesktopNotificationService.h"
#include "system/NotificationManager.h"
#include "tests/support/NotificationServerStub.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testing::HasSubstr;
using testing::StartsWith;

bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// The real service, counting the answers so a test knows when all are in.
class CountingNotificationService final : public NotificationService {
public:
    void requestPermission(std::function<void(bool, const QString&)> done) override
    {
        real.requestPermission([this, done](bool granted, const QString& error) {
            done(granted, error);
            ++answers;
        });
    }
    void post(const NotificationRequest& request, std::function<void(const QString&)> done) override
    {
        real.post(request, [this, done](const QString& error) {
            done(error);
            ++answers;
        });
    }

    FreedesktopNotificationService real;
    int answers = 0;
};

class DesktopNotifications : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }
};

TEST_F(DesktopNotifications, TwoInARowArriveAsNewNotificationsWithTheExactTexts)
{
    NotificationServerStub server;
    ASSERT_TRUE(server.isRegistered());
    CountingNotificationService service;
    LogCapture log;
    {
        NotificationManager manager(service);
        manager.showNotification("Erster Text");
        manager.showNotification("Zweiter Text");
        manager.showError("Mikrofon nicht verfügbar");
        EXPECT_TRUE(waitUntil([&] { return service.answers == 4; }));
    }
    EXPECT_EQ(log.output(), "✅ Notification permission granted\n");

    ASSERT_EQ(server.calls.size(), 3);
    const QString subtitle = "Text copied to clipboard - Press Ctrl+V to paste";
    const QStringList summaries{"Transcription Ready", "Transcription Ready", "Parlovox Error"};
    const QStringList bodies{subtitle + "\nErster Text", subtitle + "\nZweiter Text", "Mikrofon nicht verfügbar"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(server.calls[i].appName, "Parlovox");
        EXPECT_EQ(server.calls[i].replacesId, 0u);
        EXPECT_EQ(server.calls[i].summary, summaries[i]);
        EXPECT_EQ(server.calls[i].body, bodies[i]);
        EXPECT_EQ(server.calls[i].expireTimeout, -1);
    }
    EXPECT_NE(server.calls[0].returnedId, server.calls[1].returnedId);
}

// A server that renders markup must see the transcript's text, not tags.
TEST_F(DesktopNotifications, TheBodyIsEscapedOnlyForServersThatRenderMarkup)
{
    const QString transcript = "if a < b && c > d then \"x\" 'y'";
    const struct {
        QStringList capabilities;
        QString body;
    } cases[] = {
        {{"body"}, transcript},
        {{"body", "body-markup"}, "if a &lt; b &amp;&amp; c &gt; d then \"x\" 'y'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities.join(',').toStdString());
        NotificationServerStub server;
        ASSERT_TRUE(server.isRegistered());
        server.capabilities = c.capabilities;
        CountingNotificationService service;
        service.post({"n1", "Transcription Ready", {}, transcript}, [](const QString&) {});
        ASSERT_TRUE(waitUntil([&] { return service.answers == 1; }));
        ASSERT_EQ(server.calls.size(), 1);
        EXPECT_EQ(server.calls[0].body, c.body);
    }
}

// The error that a missing key causes leads to the settings, where the server can show it.
TEST_F(DesktopNotifications, OpenSettingsIsOfferedOnlyWhereTheServerShowsActionsAndOnlyItsServerCanChooseIt)
{
    for (const bool serverShowsActions : {true, false}) {
        SCOPED_TRACE(serverShowsActions);
        NotificationServerStub server;
        ASSERT_TRUE(server.isRegistered());
        if (serverShowsActions)
            server.capabilities << "actions";
        CountingNotificationService service;
        NotificationManager manager(service);
        int opened = 0;
        manager.showError("OpenAI API key is missing. Please add it in Settings.", [&] { ++opened; });
        manager.showError("Mikrofon konnte nicht gestartet werden");
        ASSERT_TRUE(waitUntil([&] { return service.answers == 3; }));
        ASSERT_EQ(server.calls.size(), 2);
        EXPECT_TRUE(server.calls[1].actions.isEmpty());
        if (!serverShowsActions) {
            EXPECT_TRUE(server.calls[0].actions.isEmpty());
            continue;
        }
        EXPECT_EQ(server.calls[0].actions, QStringList({"open-settings", "Open Settings"}));
        const uint id = server.calls[0].returnedId;

        // Another client on the bus sends the same signal: nothing happens.
        QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "intruder");
        auto forged = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                 "ActionInvoked");
        forged << id << QString("open-settings");
        intruder.send(forged);
        // A round trip to the bus after it: the forged signal has been routed before the real one is sent.
        intruder.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "GetId"));
        // The error without an action: choosing on it does nothing either.
        server.invokeAction(server.calls[1].returnedId, "open-settings");
        server.invokeAction(id, "something-else");
        server.invokeAction(id, "open-settings");
        EXPECT_TRUE(waitUntil([&] { return opened > 0; }));
        QDBusConnection::disconnectFromBus("intruder");
        EXPECT_EQ(opened, 1);

        // Once the server has closed it, a late signal for that id is ignored.
        server.close(id);
        server.invokeAction(id, "open-settings");
        manager.showError("Transkription fehlgeschlagen: OpenAI API error (Status: 401)", [&] { opened += 10; });
        ASSERT_TRUE(waitUntil([&] { return service.answers == 4; }));
        server.invokeAction(server.calls[2].returnedId, "open-settings");
        EXPECT_TRUE(waitUntil([&] { return opened > 1; }));
        EXPECT_EQ(opened, 11);
    }
}

TEST_F(DesktopNotifications, WithoutAServerTheFailureLinesArePrinted)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications"));
    CountingNotificationService service;
    LogCapture log;
    {
        NotificationManager manager(service);
        manager.showNotification("text");
        manager.showError("message");
        EXPECT_TRUE(waitUntil([&] { return service.answers == 3; }));
    }
    const QStringList lines =
        QString::fromStdString(log.output()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    const char* const prefixes[] = {"❌ Notification permission error: ", "❌ Failed to show notification: ",
                                    "❌ Failed to show error notification: "};
    for (int i = 0; i < 3; ++i) {
        EXPECT_THAT(lines[i].toStdString(), StartsWith(prefixes[i]));
        EXPECT_THAT(lines[i].toStdString(), HasSubstr("org.freedesktop.Notifications"));
    }
}

TEST_F(DesktopNotifications, ARefusedNotificationPrintsTheServersMessage)
{
    NotificationServerStub server;
    ASSERT_TRUE(server.isRegistered());
    server.refuseWith = "Too many notifications";
    CountingNotificationService service;
    NotificationManager manager(service);
    LogCapture log;
    manager.showError("message");
    EXPECT_TRUE(waitUntil([&] { return service.answers == 2; }));
    EXPECT_EQ(log.output(),
              "✅ Notification permission granted\n❌ Failed to show error notification: Too many notifications\n");
}

} // namespace
