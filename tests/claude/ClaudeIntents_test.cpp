#include "app/ClaudeIntentsAdaptor.h"
#include "app/SessionBusService.h"
#include "claude/ClaudeIntents.h"
#include "ctl/ClaudeCommands.h"
#include "tests/claude/ClaudeTestFixture.h"
#include "tests/support/TableTests.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>

#include <future>

namespace {

ClaudeSessionInfo session(const QString& id, const QString& status)
{
    ClaudeSessionInfo info;
    info.id = id;
    info.status = status;
    return info;
}

DaemonStatusInfo uptime(double seconds)
{
    DaemonStatusInfo status;
    status.status = "running";
    status.uptimeSeconds = seconds;
    status.version = "2.0.0";
    return status;
}

struct StatusCase {
    std::string name;
    bool connected;
    std::optional<DaemonStatusInfo> status;
    QList<ClaudeSessionInfo> sessions;
    std::optional<QString> question;
    QString dialog;
};

class StatusDialogTest : public ::testing::TestWithParam<StatusCase> {};

// What parlovox-ctl prints and returns, run on its own thread and bus connection
// while this thread keeps serving the bus.
struct CtlRun {
    int code = -1;
    QString out;
    QString err;
};

CtlRun runCtl(const QStringList& arguments)
{
    auto future = std::async(std::launch::async, [arguments] {
        CtlRun run;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "ctl-test");
            QTextStream out(&run.out), err(&run.err);
            run.code = ClaudeCommands::run(arguments, bus, out, err).value_or(-2);
        }
        QDBusConnection::disconnectFromBus("ctl-test");
        return run;
    });
    waitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
    return future.get();
}

class IntentsOnTheBus : public ClaudeFixture {
protected:
    IntentsOnTheBus()
        : intents(*client, *conversation, *voiceInput)
        , adaptor(intents)
    {
    }
    ~IntentsOnTheBus() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(ClaudeIntentsAdaptor::path);
    }

    void sendLine(const QString& type, const QJsonObject& payload) { daemon->sendRaw(line(type, payload)); }

    ClaudeIntents intents;
    ClaudeIntentsAdaptor adaptor;
};

} // namespace

TEST_P(StatusDialogTest, Answers)
{
    const StatusCase& c = GetParam();
    EXPECT_EQ(ClaudeIntents::statusDialog(c.connected, c.status, c.sessions, c.question), c.dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusDialogTest,
    ::testing::Values(
        StatusCase{"not connected", false, uptime(60), {session("a", "running")}, "Q", "Der Claude Daemon ist nicht verbunden."},
        StatusCase{"no status", true, std::nullopt, {}, std::nullopt, "Kein Status verfuegbar."},
        StatusCase{"no running sessions, just under an hour", true, uptime(3599.9), {session("a", "completed")}, std::nullopt,
                   "Claude ist bereit. Keine aktiven Sessions. Daemon laeuft seit 0h 59m."},
        StatusCase{"waiting question", true, uptime(10), {session("a", "running")}, "Welche Datenbank?",
                   "Claude wartet auf deine Antwort: Welche Datenbank?"},
        StatusCase{"question without running session is not asked", true, uptime(7500), {session("a", "stopped")}, "Alt?",
                   "Claude ist bereit. Keine aktiven Sessions. Daemon laeuft seit 2h 5m."},
        StatusCase{"n running", true, uptime(7500), {session("a", "running"), session("b", "failed"), session("c", "running")},
                   std::nullopt, "2 aktive Sessions. Daemon laeuft seit 2h 5m."}),
    CaseName());

TEST_F(IntentsOnTheBus, SendWithoutActiveSessionSendsNothing)
{
    // Right after start: not connected, and the intent does not connect.
    EXPECT_EQ(intents.sendMessage("Hallo"), "Keine aktive Claude Session gefunden.");
    EXPECT_TRUE(log.matching("Attempting to connect").isEmpty());
    EXPECT_EQ(intents.status(), "Der Claude Daemon ist nicht verbunden.");

    // A terminal session alone does not count.
    connectToFakeDaemon();
    terminalSession->startTerminalSession(dir.path());
    ASSERT_TRUE(terminalSession->terminalSessionActive());
    bool sent = true;
    EXPECT_EQ(intents.sendMessage("Hallo", &sent), "Keine aktive Claude Session gefunden.");
    EXPECT_FALSE(sent);
    EXPECT_FALSE(commandsBeforeBarrier().contains("send_input"));
    EXPECT_TRUE(terminal.typed.isEmpty());
}

TEST_F(IntentsOnTheBus, BusClientsAndParlovoxCtl)
{
    // Not running yet: parlovox-ctl says so.
    CtlRun absent = runCtl({"claude-status"});
    EXPECT_EQ(absent.code, 1);
    EXPECT_EQ(absent.err, "Parlovox is not running.\n");
    EXPECT_TRUE(absent.out.isEmpty());

    SessionBusService bus;
    ASSERT_TRUE(bus.addObject(ClaudeIntentsAdaptor::path, &adaptor));
    ASSERT_EQ(bus.start(), SessionBusService::Claim::claimed);
    connectToFakeDaemon();
    sendLine("daemon_status", status("2.0.0"));
    // No session yet: the answer says so, and the command fails.
    CtlRun nowhere = runCtl({"claude-send", "Hallo"});
    EXPECT_EQ(nowhere.code, 1);
    EXPECT_EQ(nowhere.out, "Keine aktive Claude Session gefunden.\n");
    sendLine("session_update", session("S-1"));
    sendLine("conversation_state", QJsonObject{{"session_id", "S-1"},
                                               {"state", QJsonObject{{"type", "waiting_for_input"}, {"question", "Tests laufen lassen?"}}}});
    ASSERT_TRUE(waitFor([&] { return conversation->lastQuestion().has_value() && client->sessions().size() == 1; }));

    QDBusInterface claude(SessionBusService::serviceName, ClaudeIntentsAdaptor::path, ClaudeIntentsAdaptor::interface,
                          QDBusConnection::sessionBus());
    ASSERT_TRUE(claude.isValid()) << claude.lastError().message().toStdString();
    QDBusReply<QString> statusReply = claude.call(QDBus::BlockWithGui, "ClaudeStatus");
    ASSERT_TRUE(statusReply.isValid()) << statusReply.error().message().toStdString();
    EXPECT_EQ(statusReply.value(), "Claude wartet auf deine Antwort: Tests laufen lassen?");

    QDBusReply<QString> sendReply = claude.call(QDBus::BlockWithGui, "SendClaudeMessage", QString("Ja, bitte"));
    ASSERT_TRUE(sendReply.isValid());
    EXPECT_EQ(sendReply.value(), "Nachricht an Claude gesendet: Ja, bitte");
    ASSERT_TRUE(waitFor([&] { return daemon->commandTypes().contains("send_input"); }));
    const QJsonObject parameters = daemon->commands.last()["parameters"].toObject();
    EXPECT_EQ(parameters["sessionId"], "S-1");
    EXPECT_EQ(parameters["text"], "Ja, bitte");

    CtlRun asked = runCtl({"claude-status"});
    EXPECT_EQ(asked.code, 0) << asked.err.toStdString();
    EXPECT_EQ(asked.out, "Claude wartet auf deine Antwort: Tests laufen lassen?\n");

    sendLine("conversation_state", QJsonObject{{"state", QJsonObject{{"type", "idle"}}}});
    ASSERT_TRUE(waitFor([&] { return !conversation->lastQuestion().has_value(); }));
    CtlRun running = runCtl({"claude-status"});
    EXPECT_EQ(running.out, "1 aktive Sessions. Daemon laeuft seit 0h 0m.\n");

    CtlRun sent = runCtl({"claude-send", "Mach weiter"});
    EXPECT_EQ(sent.code, 0);
    EXPECT_EQ(sent.out, "Nachricht an Claude gesendet: Mach weiter\n");

    EXPECT_EQ(runCtl({"claude-send"}).code, 2);
    EXPECT_EQ(runCtl({"workspace-list"}).code, -2);  // not a Claude command
}
