// The stand-in backend behind the real xdg-desktop-portal front end, seen from a
// client as the app sees it. Runs inside scripts/wayland-session.
#include "platform/linux/portal/PortalTypes.h"
#include "tests/support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

namespace {
const QString desktopService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString remoteInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

// Keeps every signal it is connected to.
class SignalLog : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
public slots:
    void record(const QDBusMessage& message) { messages.append(message); }
};

struct Response {
    uint code = 2;
    QVariantMap results;
};

// One client of the portal on a bus connection of its own, like one app.
class PortalClient {
public:
    explicit PortalClient(const QString& connectionName)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        for (const QString& name : {QStringLiteral("Activated"), QStringLiteral("Deactivated")})
            m_bus.connect(desktopService, desktopPath, shortcutsInterface, name, &shortcutSignals,
                          SLOT(record(QDBusMessage)));
    }
    ~PortalClient() { QDBusConnection::disconnectFromBus(m_bus.name()); }

    bool connected() const { return m_bus.isConnected(); }

    // Sends a request and gives its Response once it comes; nothing when the
    // backend stays silent for the wait.
    QString send(const QString& method, QVariantList args, const QString& token,
                 const QString& interface = shortcutsInterface)
    {
        QString sender = m_bus.baseService().mid(1);
        sender.replace(u'.', u'_');
        const QString requestPath = desktopPath + QStringLiteral("/request/") + sender + u'/' + token;
        m_bus.connect(desktopService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                      QStringLiteral("Response"), &m_responses[requestPath], SLOT(record(QDBusMessage)));
        const QDBusMessage reply = call(interface, method, args);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        return requestPath;
    }
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(desktopService, desktopPath, interface, method);
        call.setArguments(args);
        return m_bus.call(call, QDBus::Block, 5000);
    }
    std::optional<Response> response(const QString& requestPath, int timeoutMs = 5000)
    {
        SignalLog& log = m_responses[requestPath];
        if (!waitFor([&] { return !log.messages.isEmpty(); }, timeoutMs))
            return std::nullopt;
        const QVariantList args = log.messages.first().arguments();
        return Response{args.value(0).toUInt(), qdbus_cast<QVariantMap>(args.value(1))};
    }
    bool answered(const QString& requestPath) { return !m_responses[requestPath].messages.isEmpty(); }

    std::optional<QString> createSession(const QString& interface = shortcutsInterface)
    {
        const QString token = nextToken();
        const QString request = send(QStringLiteral("CreateSession"),
                                     {QVariantMap{{QStringLiteral("handle_token"), token},
                                                  {QStringLiteral("session_handle_token"), token}}},
                                     token, interface);
        const auto answer = response(request);
        if (!answer || answer->code != 0)
            return std::nullopt;
        const QVariant handle = answer->results.value(QStringLiteral("session_handle"));
        return handle.canConvert<QDBusObjectPath>() && handle.userType() == qMetaTypeId<QDBusObjectPath>()
                   ? handle.value<QDBusObjectPath>().path()
                   : handle.toString();
    }
    QString bind(const QString& session, const PortalShortcuts& shortcuts, const QString& token = {})
    {
        const QString t = token.isEmpty() ? nextToken() : token;
        return send(QStringLiteral("BindShortcuts"),
                    {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts), QString(),
                     QVariantMap{{QStringLiteral("handle_token"), t}}},
                    t);
    }
    void watchSessionClosed(const QString& session)
    {
        m_bus.connect(desktopService, session, QStringLiteral("org.freedesktop.portal.Session"),
                      QStringLiteral("Closed"), &sessionClosed, SLOT(record(QDBusMessage)));
    }
    void closeSession(const QString& session)
    {
        m_bus.call(QDBusMessage::createMethodCall(desktopService, session, QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")),
                   QDBus::Block, 5000);
    }
    static QString nextToken() { return QStringLiteral("parlovox_") + QUuid::createUuid().toString(QUuid::Id128); }

    SignalLog shortcutSignals;
    SignalLog sessionClosed;

private:
    QDBusConnection m_bus;
    std::map<QString, SignalLog> m_responses;
};

PortalShortcuts dictationShortcuts()
{
    return {{QStringLiteral("toggle-recording"),
             {{QStringLiteral("description"), QStringLiteral("Start/Stop Recording")},
              {QStringLiteral("preferred_trigger"), QStringLiteral("LOGO+SHIFT+b")}}},
            {QStringLiteral("second"),
             {{QStringLiteral("description"), QStringLiteral("Second shortcut")},
              {QStringLiteral("preferred_trigger"), QStringLiteral("LOGO+SHIFT+x")}}}};
}

class StandInPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerPortalTypes();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PARLOVOX_PORTAL_STAND_IN_NAME"))
            << "run me under scripts/wayland-session";
        ASSERT_TRUE(client.connected());
        control(QStringLiteral("SetRefuse"), {false});
        control(QStringLiteral("SetSilent"), {false});
    }
    void TearDown() override { control(QStringLiteral("CloseSessions"), {}); }

    QDBusMessage control(const QString& method, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(qEnvironmentVariable("PARLOVOX_PORTAL_STAND_IN_NAME"),
                                                           QStringLiteral("/org/parlovox/Test/Portal"),
                                                           QStringLiteral("org.parlovox.Test.Portal"), method);
        call.setArguments(args);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }

    PortalClient client{QStringLiteral("first-client")};
};

TEST_F(StandInPortalTest, AnActivatedShortcutReachesTheClientThroughTheFrontEnd)
{
    const auto session = client.createSession();
    ASSERT_TRUE(session);
    const auto bound = client.response(client.bind(*session, dictationShortcuts()));
    ASSERT_TRUE(bound);
    ASSERT_EQ(bound->code, 0u);
    const auto granted = qdbus_cast<PortalShortcuts>(bound->results.value(QStringLiteral("shortcuts")));
    ASSERT_EQ(granted.size(), 2);
    EXPECT_EQ(granted[0].id, "toggle-recording");
    EXPECT_EQ(granted[0].properties.value(QStringLiteral("description")).toString(), "Start/Stop Recording");
    EXPECT_EQ(granted[0].properties.value(QStringLiteral("trigger_description")).toString(), "LOGO+SHIFT+b");

    // What the front end passed on: ids, descriptions and preferred triggers.
    const QDBusMessage seen = control(QStringLiteral("Bound"), {});
    ASSERT_EQ(seen.type(), QDBusMessage::ReplyMessage) << qPrintable(seen.errorMessage());
    const auto passed = qdbus_cast<PortalShortcuts>(seen.arguments().value(0));
    ASSERT_EQ(passed.size(), 2);
    EXPECT_EQ(passed[1].id, "second");
    EXPECT_EQ(passed[1].properties.value(QStringLiteral("preferred_trigger")).toString(), "LOGO+SHIFT+x");

    const QDBusMessage activated = control(QStringLiteral("Activate"), {QStringLiteral("toggle-recording")});
    ASSERT_EQ(activated.type(), QDBusMessage::ReplyMessage) << qPrintable(activated.errorMessage());
    ASSERT_TRUE(waitFor([&] { return client.shortcutSignals.messages.size() == 2; }));
    const QDBusMessage press = client.shortcutSignals.messages[0];
    EXPECT_EQ(press.member(), "Activated");
    EXPECT_EQ(press.signature(), "osta{sv}");
    EXPECT_EQ(press.arguments().value(0).value<QDBusObjectPath>().path(), *session);
    EXPECT_EQ(press.arguments().value(1).toString(), "toggle-recording");
    EXPECT_EQ(client.shortcutSignals.messages[1].member(), "Deactivated");
}

TEST_F(StandInPortalTest, ActivatingAShortcutNoSessionBoundIsAnError)
{
    const QDBusMessage reply = control(QStringLiteral("Activate"), {QStringLiteral("toggle-recording")});
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), "org.parlovox.Test.Error.NotBound");
}

TEST_F(StandInPortalTest, ARefusedBindingAnswersCancelled)
{
    const auto session = client.createSession();
    ASSERT_TRUE(session);
    control(QStringLiteral("SetRefuse"), {true});
    const auto bound = client.response(client.bind(*session, dictationShortcuts()));
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->code, 1u);
    EXPECT_EQ(control(QStringLiteral("Activate"), {QStringLiteral("toggle-recording")}).type(),
              QDBusMessage::ErrorMessage);
}

TEST_F(StandInPortalTest, ASilentBackendNeverAnswersTheRequest)
{
    const auto session = client.createSession();
    ASSERT_TRUE(session);
    control(QStringLiteral("SetSilent"), {true});
    const QString ignored = client.bind(*session, dictationShortcuts());
    control(QStringLiteral("SetSilent"), {false});
    // The backend answers in order: once the later request has its answer, the
    // earlier one would have had its own.
    ASSERT_TRUE(client.response(client.bind(*session, dictationShortcuts())));
    EXPECT_FALSE(client.answered(ignored));
}

TEST_F(StandInPortalTest, TheDesktopEndingTheSessionReachesTheClient)
{
    const auto session = client.createSession();
    ASSERT_TRUE(session);
    client.watchSessionClosed(*session);
    ASSERT_TRUE(client.response(client.bind(*session, dictationShortcuts())));
    control(QStringLiteral("CloseSessions"), {});
    EXPECT_TRUE(waitFor([&] { return !client.sessionClosed.messages.isEmpty(); }));
}

// xdg-desktop-portal 1.16 broadcasts Activated to every client (later versions
// send it to the session's owner only): a client goes by the session handle.
TEST_F(StandInPortalTest, TwoClientsEachGetTheActivationOfTheirOwnSession)
{
    PortalClient other(QStringLiteral("second-client"));
    ASSERT_TRUE(other.connected());
    const auto first = client.createSession();
    const auto second = other.createSession();
    ASSERT_TRUE(first && second);
    ASSERT_NE(*first, *second);
    ASSERT_TRUE(client.response(client.bind(*first, dictationShortcuts())));
    ASSERT_TRUE(other.response(other.bind(*second, dictationShortcuts())));

    const QDBusMessage reply = control(QStringLiteral("Activate"), {QStringLiteral("second")});
    ASSERT_EQ(reply.arguments().value(0).toInt(), 2);
    const auto activatedFor = [](const PortalClient& c, const QString& session) {
        return std::any_of(c.shortcutSignals.messages.cbegin(), c.shortcutSignals.messages.cend(), [&](const QDBusMessage& m) {
            return m.member() == u"Activated" && m.arguments().value(0).value<QDBusObjectPath>().path() == session
                   && m.arguments().value(1).toString() == u"second";
        });
    };
    EXPECT_TRUE(waitFor([&] { return activatedFor(client, *first); }));
    EXPECT_TRUE(waitFor([&] { return activatedFor(other, *second); }));

    // A session its client closes is gone from the backend too.
    other.closeSession(*second);
    ASSERT_TRUE(waitFor([&] {
        return control(QStringLiteral("Sessions"), {}).arguments().value(0).toStringList() == QStringList{*first};
    }));
}
class StandInRemoteDesktopTest : public StandInPortalTest {
protected:
    // A started session with a keyboard, or nothing when a step is not granted.
    std::optional<QString> startSession(uint* startResponse = nullptr)
    {
        const auto session = client.createSession(remoteInterface);
        if (!session)
            return std::nullopt;
        const QString selectToken = PortalClient::nextToken();
        const auto selected = client.response(client.send(
            QStringLiteral("SelectDevices"),
            {QVariant::fromValue(QDBusObjectPath(*session)),
             QVariantMap{{QStringLiteral("handle_token"), selectToken}, {QStringLiteral("types"), 1u}}},
            selectToken, remoteInterface));
        if (!selected || selected->code != 0)
            return std::nullopt;
        const QString startToken = PortalClient::nextToken();
        const auto started = client.response(client.send(
            QStringLiteral("Start"),
            {QVariant::fromValue(QDBusObjectPath(*session)), QString(),
             QVariantMap{{QStringLiteral("handle_token"), startToken}}},
            startToken, remoteInterface));
        if (startResponse && started)
            *startResponse = started->code;
        if (!started || started->code != 0)
            return std::nullopt;
        return session;
    }
    QDBusMessage sendKeysym(const QString& session, int keysym, uint state)
    {
        return client.call(remoteInterface, QStringLiteral("NotifyKeyboardKeysym"),
                           {QVariant::fromValue(QDBusObjectPath(session)), QVariantMap(), keysym, state});
    }
    KeysymEvents recordedKeysyms()
    {
        return qdbus_cast<KeysymEvents>(control(QStringLiteral("Keysyms"), {}).arguments().value(0));
    }
};

TEST_F(StandInRemoteDesktopTest, KeysSentThroughAStartedSessionAreRecordedInOrder)
{
    const auto session = startSession();
    ASSERT_TRUE(session);
    const qsizetype before = recordedKeysyms().size();
    const QList<QPair<int, uint>> keys{{0x61, 1}, {0x61, 0}, {0xff0d, 1}, {0xff0d, 0}};  // a, Return
    for (const auto& [keysym, state] : keys) {
        const QDBusMessage reply = sendKeysym(*session, keysym, state);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    }
    const KeysymEvents recorded = recordedKeysyms().mid(before);
    ASSERT_EQ(recorded.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(recorded[i].keysym, keys[i].first);
        EXPECT_EQ(recorded[i].state, keys[i].second);
    }
}

TEST_F(StandInRemoteDesktopTest, ADeclinedSessionSendsNoKeys)
{
    control(QStringLiteral("SetRefuse"), {true});
    uint response = 0;
    const auto session = startSession(&response);
    EXPECT_FALSE(session);
    EXPECT_EQ(response, 1u);
}
}  // namespace

#include "StandInPortal_test.moc"
