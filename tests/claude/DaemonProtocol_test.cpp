#include "ClaudeTestFixture.h"

#include "protocol/LineFramer.h"
#include "tests/support/TableTests.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

using Protocol = ClaudeFixture;

TEST_F(Protocol, TwoMessagesInOneChunkAreHandledInOrder)
{
    receive(line("log_entry", logEntry("first")) + line("log_entry", logEntry("second")));
    ASSERT_EQ(client->logEntries().size(), 2);
    EXPECT_EQ(client->logEntries()[0].message, "first");
    EXPECT_EQ(client->logEntries()[1].message, "second");
    // Nothing was left over: the line after them was read whole.
    EXPECT_TRUE(log.matching("ERROR").isEmpty());
}

// Each piece is waited for by the size the client logs on reading it.
TEST_F(Protocol, SplitMessageIsHandledOnceWhenItsLineFeedArrives)
{
    connectToFakeDaemon();
    const QByteArray whole = line("log_entry", logEntry("split"));
    daemon->sendRaw(whole.left(10));
    ASSERT_TRUE(waitFor([&] { return log.contains("[DAEMON→APP] Received 10 bytes, buffer now 10 bytes"); }));
    EXPECT_TRUE(client->logEntries().isEmpty());
    daemon->sendRaw(whole.mid(10, whole.size() - 11));
    ASSERT_TRUE(waitFor([&] { return log.contains(", buffer now " + QString::number(whole.size() - 1) + " bytes"); }));
    EXPECT_TRUE(client->logEntries().isEmpty());
    daemon->sendRaw("\n");
    ASSERT_TRUE(waitFor([&] { return client->logEntries().size() == 1; }));
    EXPECT_EQ(client->logEntries()[0].message, "split");
    EXPECT_TRUE(log.contains("[DAEMON→APP] Received 1 bytes, buffer now " + QString::number(whole.size()) + " bytes"));
}

TEST_F(Protocol, OnlyLineFeedsDoNothing)
{
    connectToFakeDaemon();
    daemon->sendRaw("\n\n\n");
    ASSERT_TRUE(waitFor([&] { return log.contains("[DAEMON→APP] Received 3 bytes, buffer now 3 bytes"); }));
    EXPECT_TRUE(log.matching("Decoded type").isEmpty());
    EXPECT_TRUE(log.matching("ERROR").isEmpty());
    // Nothing was kept: the next line is read whole.
    receive(line("log_entry", logEntry("after")));
    EXPECT_EQ(client->logEntries().size(), 1);
}

// A peer that never ends its line cannot grow the app: the line is dropped
// once it passes the daemon's own limit, wherever its line feed comes.
TEST_F(Protocol, OverlongLineIsDroppedAndTheNextOneStillHandled)
{
    connectToFakeDaemon();
    const QByteArray huge(LineFramer::daemonLineLimit + 1, 'x');
    for (qsizetype at = 0; at < huge.size(); at += 64 * 1024)
        daemon->sendRaw(huge.mid(at, 64 * 1024));
    ASSERT_TRUE(waitFor([&] { return log.contains("[DAEMON→APP] Dropped 1 message(s) longer than 1048576 bytes"); }));
    // The rest of that line goes with it; the next line is read whole.
    receive("rest of it\n" + line("log_entry", logEntry("after")));
    ASSERT_EQ(client->logEntries().size(), 1);
    EXPECT_EQ(client->logEntries()[0].message, "after");
    EXPECT_EQ(log.matching("Dropped").size(), 1);
    EXPECT_TRUE(log.matching("ERROR").isEmpty());
}

TEST_F(Protocol, BadLineIsLoggedAndTheNextOneStillHandled)
{
    receive("not json\n\xff\xfe\n" + line("log_entry", logEntry("after")));
    EXPECT_TRUE(log.contains("[DAEMON→APP] ERROR: Failed to decode SocketMessage from: not json"));
    EXPECT_TRUE(log.contains("[DAEMON→APP] Message: <binary>"));
    ASSERT_EQ(client->logEntries().size(), 1);
}

TEST_F(Protocol, VersionCheckRunsOnceOnTheFirstStatus)
{
    connectToFakeDaemon();
    receive(line("daemon_status", status("2.3.1")));
    ASSERT_TRUE(client->daemonStatus());
    EXPECT_EQ(client->daemonStatus()->version, "2.3.1");
    EXPECT_TRUE(log.contains("[DAEMON→APP] Daemon version: 2.3.1, sessions: 1/3"));
    EXPECT_TRUE(log.contains("[APP] Daemon v2.0+ detected — sending voice control commands"));
    receive(line("heartbeat", status("2.3.1")));
    EXPECT_EQ(commandsBeforeBarrier(), (QStringList{"query_status", "list_sessions", "list_airplay_devices"}));
}

TEST_F(Protocol, OldDaemonGetsNoVoiceCommands)
{
    connectToFakeDaemon();
    receive(line("heartbeat", status("1.9")));
    EXPECT_TRUE(log.contains("[APP] Daemon v1.9 — voice control commands skipped (requires v2.0+)"));
    // A later 2.x status does not repeat the check.
    receive(line("daemon_status", status("2.0.0")));
    EXPECT_EQ(commandsBeforeBarrier(), (QStringList{"query_status", "list_sessions"}));
}

// A status arrives only over the connection, so "connected" is already set;
// a dropped one leaves no trace of the status handling.
TEST_F(Protocol, StatusMarksConnectedAndFractionalSecondsDropTheMessage)
{
    QJsonObject fractional = status("2.0.0");
    fractional.insert("timestamp", "2025-01-31T12:34:56.789Z");
    receive(line("daemon_status", fractional));
    EXPECT_FALSE(client->daemonStatus());
    EXPECT_TRUE(log.matching("Daemon version").isEmpty());

    receive(line("daemon_status", status("1.0")));
    EXPECT_TRUE(client->daemonStatus());
    EXPECT_TRUE(client->isConnected());
}

TEST_F(Protocol, SessionUpdateInsertsAtFrontAndReplacesInPlace)
{
    receive(line("session_update", session("A")) + line("session_update", session("B")));
    ASSERT_EQ(client->sessions().size(), 2);
    EXPECT_EQ(client->sessions()[0].id, "B");
    receive(line("session_update", session("A", "completed")));
    ASSERT_EQ(client->sessions().size(), 2);
    EXPECT_EQ(client->sessions()[1].id, "A");
    EXPECT_EQ(client->sessions()[1].status, "completed");
    ASSERT_EQ(client->activeSessions().size(), 1);
    EXPECT_EQ(client->activeSessions()[0].id, "B");
}

TEST_F(Protocol, CommandResultShapes)
{
    receive(line("session_update", session("A")));
    receive(line("command_result", QByteArray("[]")));
    EXPECT_TRUE(client->sessions().isEmpty());

    receive(line("command_result", QJsonDocument(QJsonArray{session("X"), session("Y")}).toJson()));
    ASSERT_EQ(client->sessions().size(), 2);
    EXPECT_EQ(client->sessions()[0].id, "X");

    receive(line("command_result", session("Z")));
    ASSERT_EQ(client->sessions().size(), 3);
    EXPECT_EQ(client->sessions()[0].id, "Z");

    receive(line("command_result", QJsonObject{{"tts_enabled", "true"}}));
    EXPECT_TRUE(terminalSession->ttsEnabled());
    receive(line("command_result", QJsonObject{{"devices", QJsonArray{"Küche", "Büro"}}, {"tts_enabled", "false"}}));
    EXPECT_EQ(client->availableSpeechDevices(), (QStringList{"Küche", "Büro"}));
    EXPECT_FALSE(terminalSession->ttsEnabled());

    receive(line("command_result", QJsonObject{{"devices", QJsonArray{"Küche", "Büro"}}, {"tts_enabled", true}}));
    EXPECT_FALSE(terminalSession->ttsEnabled());
    receive(line("command_result", QJsonObject{{"tts_enabled", "true"}}));
    EXPECT_TRUE(terminalSession->ttsEnabled());
    EXPECT_EQ(client->availableSpeechDevices().size(), 2);
}

struct ConversationCase {
    const char* name;
    const char* stateJson;
    AppConversationState expected;
    std::optional<QString> lastQuestion;
};

class ConversationStates : public ClaudeFixture, public ::testing::WithParamInterface<ConversationCase> {};

// Through the socket: the daemon reports a question, then the state of the case.
TEST_P(ConversationStates, Apply)
{
    const ConversationCase& c = GetParam();
    const auto report = [](const char* stateJson) {
        return line("conversation_state", QJsonObject{{"state", QJsonDocument::fromJson(stateJson).object()}});
    };
    receive(report(R"({"type":"waiting_for_input","question":"Q0"})"));
    receive(report(c.stateJson));
    EXPECT_EQ(conversation->conversationState(), c.expected) << c.name;
    EXPECT_EQ(conversation->lastQuestion(), c.lastQuestion) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversationStates, ::testing::Values(
    ConversationCase{"no type is idle", R"({})", AppConversationState::idle(), std::nullopt},
    ConversationCase{"processing keeps question", R"({"type":"processing"})", AppConversationState::processing(), QString("Q0")},
    ConversationCase{"question with options", R"({"type":"waiting_for_input","question":"Weiter?","options":["Ja","Nein"]})",
                     AppConversationState::waitingForInput("Weiter?", {"Ja", "Nein"}), QString("Weiter?")},
    ConversationCase{"question defaults", R"({"type":"waiting_for_input","options":["Ja",1]})",
                     AppConversationState::waitingForInput("Claude hat eine Frage.", {}), QString("Claude hat eine Frage.")},
    ConversationCase{"completed default", R"({"type":"completed"})", AppConversationState::completed("Fertig."), std::nullopt},
    ConversationCase{"error default keeps question", R"({"type":"error","message":5})",
                     AppConversationState::error("Unbekannter Fehler"), QString("Q0")},
    ConversationCase{"unknown kind changes nothing", R"({"type":"dancing"})",
                     AppConversationState::waitingForInput("Q0", {}), QString("Q0")}),
    CaseName());

TEST_F(Protocol, QuestionReachesTheTranscriptOnlyWithASessionId)
{
    receive(line("conversation_state", QJsonObject{{"state", QJsonObject{{"type", "waiting_for_input"}, {"question", "Welche Datei?"}}}}));
    EXPECT_EQ(conversation->conversationState(), AppConversationState::waitingForInput("Welche Datei?", {}));
    EXPECT_TRUE(conversation->conversationEntries().isEmpty());

    receive(line("conversation_state", QJsonObject{{"session_id", "S"}, {"state", QJsonObject{{"type", "waiting_for_input"}, {"question", "Welche Datei?"}}}}));
    ASSERT_EQ(conversation->conversationEntries().size(), 1);
    EXPECT_EQ(conversation->conversationEntries()[0].speaker, AppConversationEntry::Speaker::claude);
    EXPECT_EQ(conversation->conversationEntries()[0].text, "Welche Datei?");
    EXPECT_FALSE(conversation->conversationEntries()[0].toolName);

    // A state that is not an object is ignored.
    receive(line("conversation_state", QJsonObject{{"session_id", "S"}, {"state", "idle"}}));
    EXPECT_EQ(conversation->conversationState().kind, AppConversationState::Kind::waitingForInput);
}

struct CapCase {
    const char* name;
    const char* type;
};

class ListCap : public ClaudeFixture, public testing::WithParamInterface<CapCase> {};

// Whatever the daemon sends, the lists keep their newest 500 entries.
TEST_P(ListCap, KeepsTheNewest500)
{
    QByteArray chunk;
    const QString type = QString::fromLatin1(GetParam().type);
    for (int i = 0; i < 501; ++i) {
        const QString text = QString::number(i);
        if (type == "log_entry")
            chunk += line("log_entry", logEntry(text));
        else if (type == "tool_use")
            chunk += line("tool_use", QJsonObject{{"toolName", text}, {"timestamp", "2025-01-31T12:34:56Z"}});
        else if (type == "error")
            chunk += line("error", QJsonObject{{"error", text}});
        else
            chunk += line("session_update", session(text));
    }
    receive(chunk);
    if (type == "session_update") {
        ASSERT_EQ(client->sessions().size(), DaemonClient::maxSessions);
        EXPECT_EQ(client->sessions().first().id, "500");
        EXPECT_EQ(client->sessions().last().id, "1");
        return;
    }
    ASSERT_EQ(client->logEntries().size(), DaemonClient::maxLogEntries);
    EXPECT_TRUE(client->logEntries().first().message.endsWith(type == "tool_use" ? "Tool: 1" : "1"));
    EXPECT_TRUE(client->logEntries().last().message.endsWith("500"));
    EXPECT_EQ(client->firstLogEntryNumber(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListCap, testing::Values(
    CapCase{"log entries", "log_entry"}, CapCase{"tool uses", "tool_use"}, CapCase{"errors", "error"},
    CapCase{"sessions", "session_update"}), CaseName());

TEST_F(Protocol, ToolUseBecomesALogEntry)
{
    receive(line("tool_use", QJsonObject{{"toolName", "Bash"}, {"timestamp", "2025-01-31T12:34:56Z"}}));
    receive(line("tool_use", QJsonObject{{"toolName", "Edit"}, {"timestamp", "2025-01-31T12:34:57Z"},
                                                              {"input", QJsonObject{{"a_path", "x.cpp"}, {"b_text", "y"}}}}));
    ASSERT_EQ(client->logEntries().size(), 2);
    EXPECT_EQ(client->logEntries()[0].message, "Tool: Bash");
    EXPECT_EQ(client->logEntries()[0].level, "TOOL");
    EXPECT_FALSE(client->logEntries()[0].metadata);
    EXPECT_FALSE(client->logEntries()[0].sessionId);
    EXPECT_EQ(client->logEntries()[1].message, "Tool: Edit — x.cpp, y");
    EXPECT_EQ(client->logEntries()[1].metadata->value("a_path"), "x.cpp");
}

TEST_F(Protocol, ErrorMessages)
{
    receive(line("error", QJsonObject{{"error", "Unknown session: 7"}}));
    EXPECT_TRUE(log.contains("[DAEMON→APP] ERROR from daemon: Unknown session: 7"));
    ASSERT_EQ(client->logEntries().size(), 1);
    EXPECT_EQ(client->logEntries()[0].level, "ERROR");
    EXPECT_EQ(client->logEntries()[0].timestamp, clock.now());

    receive(line("error", QJsonObject{{"error", "x"}, {"code", 3}}));
    receive(line("error", QJsonObject{{"reason", "x"}}));
    EXPECT_EQ(log.matching("[DAEMON→APP] ERROR: Could not decode error payload: ").size(), 2);
    EXPECT_EQ(client->logEntries().size(), 1);
}

TEST_F(Protocol, UnknownTypesAndBadPayloadsChangeNothing)
{
    receive(line("mystery", QJsonObject{{"a", 1}}));
    receive(line("session_update", QJsonObject{{"id", "A"}}));
    receive(line("log_entry", QByteArray("[1,2]")));
    EXPECT_TRUE(client->sessions().isEmpty());
    EXPECT_TRUE(client->logEntries().isEmpty());
    EXPECT_TRUE(log.matching("ERROR").isEmpty());
}

TEST_F(Protocol, SendingWhileDisconnectedWritesNothing)
{
    client->speak("Hallo");
    EXPECT_TRUE(log.contains("[APP→DAEMON] ERROR: Socket not connected (fd=-1), cannot send 'speak'"));
    EXPECT_TRUE(log.matching("Written").isEmpty());
}

TEST_F(Protocol, CommandLineFormat)
{
    connectToFakeDaemon();
    client->setSpeechEnabled(true);
    ASSERT_TRUE(waitFor([&] { return daemon->commands.size() == 3; }));
    const QJsonObject command = daemon->commands.last();
    EXPECT_EQ(command.value("type"), "toggle_tts");
    EXPECT_EQ(command.value("source"), "local");
    EXPECT_EQ(command.value("timestamp"), "2026-01-01T12:00:00Z");
    EXPECT_EQ(command.value("parameters").toObject(), (QJsonObject{{"enabled", "true"}}));
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(command.value("id").toString()).hasMatch());
    EXPECT_EQ(daemon->commands[0].value("parameters").toObject(), QJsonObject{});
    // The payload travels as a string inside the envelope.
    const QJsonObject envelope = QJsonDocument::fromJson(daemon->rawLines.last()).object();
    EXPECT_TRUE(envelope.value("payload").isString());
    const QString written = log.matching("[APP→DAEMON] Written").last();
    EXPECT_TRUE(QRegularExpression(R"(Written (\d+) bytes \(expected \1\))").match(written).hasMatch()) << written.toStdString();
}

TEST_F(Protocol, BackChannelSettingIsLoaded)
{
    EXPECT_TRUE(terminalSession->terminalMonitorEnabled());
    temp.seed({{"terminalBackChannelEnabled", false}});
    auto stored = temp.load();
    EXPECT_FALSE(TerminalSessionController({terminal, clock, *stored, *client, *conversation})
                     .terminalMonitorEnabled());
}

} // namespace
