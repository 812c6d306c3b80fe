#include "ClaudeTestFixture.h"

#include "tests/support/TableTests.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

using Protocol = ClaudeFixture;

TEST_F(Protocol, TwoMessagesInOneChunkAreHandledInOrder)
{
    manager->processReceivedData(line("log_entry", logEntry("first")) + line("log_entry", logEntry("second")));
    ASSERT_EQ(manager->logEntries().size(), 2);
    EXPECT_EQ(manager->logEntries()[0].message, "first");
    EXPECT_EQ(manager->logEntries()[1].message, "second");
    EXPECT_TRUE(manager->buffer().isEmpty());
}

TEST_F(Protocol, SplitMessageIsHandledOnceWhenItsLineFeedArrives)
{
    const QByteArray whole = line("log_entry", logEntry("split"));
    manager->processReceivedData(whole.left(10));
    EXPECT_TRUE(manager->logEntries().isEmpty());
    EXPECT_EQ(manager->buffer(), whole.left(10));
    manager->processReceivedData(whole.mid(10, whole.size() - 11));
    EXPECT_TRUE(manager->logEntries().isEmpty());
    manager->processReceivedData("\n");
    ASSERT_EQ(manager->logEntries().size(), 1);
    EXPECT_TRUE(log.contains("[DAEMON→APP] Received 1 bytes, buffer now " + QString::number(whole.size()) + " bytes"));
}

TEST_F(Protocol, OnlyLineFeedsDoNothing)
{
    manager->processReceivedData("\n\n\n");
    EXPECT_TRUE(log.matching("Decoded type").isEmpty());
    EXPECT_TRUE(log.matching("ERROR").isEmpty());
    EXPECT_TRUE(manager->buffer().isEmpty());
}

TEST_F(Protocol, BadLineIsLoggedAndTheNextOneStillHandled)
{
    manager->processReceivedData("not json\n\xff\xfe\n" + line("log_entry", logEntry("after")));
    EXPECT_TRUE(log.contains("[DAEMON→APP] ERROR: Failed to decode SocketMessage from: not json"));
    EXPECT_TRUE(log.contains("[DAEMON→APP] Message: <binary>"));
    ASSERT_EQ(manager->logEntries().size(), 1);
}

TEST_F(Protocol, VersionCheckRunsOnceOnTheFirstStatus)
{
    connectToFakeDaemon();
    manager->processReceivedData(line("daemon_status", status("2.3.1")));
    ASSERT_TRUE(manager->daemonStatus());
    EXPECT_EQ(manager->daemonStatus()->version, "2.3.1");
    EXPECT_TRUE(log.contains("[DAEMON→APP] Daemon version: 2.3.1, sessions: 1/3"));
    EXPECT_TRUE(log.contains("[APP] Daemon v2.0+ detected — sending voice control commands"));
    manager->processReceivedData(line("heartbeat", status("2.3.1")));
    EXPECT_EQ(commandsBeforeBarrier(), (QStringList{"query_status", "list_sessions", "list_airplay_devices"}));
}

TEST_F(Protocol, OldDaemonGetsNoVoiceCommands)
{
    connectToFakeDaemon();
    manager->processReceivedData(line("heartbeat", status("1.9")));
    EXPECT_TRUE(log.contains("[APP] Daemon v1.9 — voice control commands skipped (requires v2.0+)"));
    // A later 2.x status does not repeat the check.
    manager->processReceivedData(line("daemon_status", status("2.0.0")));
    EXPECT_EQ(commandsBeforeBarrier(), (QStringList{"query_status", "list_sessions"}));
}

TEST_F(Protocol, StatusMarksConnectedAndFractionalSecondsDropTheMessage)
{
    QJsonObject fractional = status("2.0.0");
    fractional.insert("timestamp", "2025-01-31T12:34:56.789Z");
    manager->processReceivedData(line("daemon_status", fractional));
    EXPECT_FALSE(manager->daemonStatus());
    EXPECT_FALSE(manager->isConnected());

    manager->processReceivedData(line("daemon_status", status("1.0")));
    EXPECT_TRUE(manager->isConnected());
}

TEST_F(Protocol, SessionUpdateInsertsAtFrontAndReplacesInPlace)
{
    manager->processReceivedData(line("session_update", session("A")) + line("session_update", session("B")));
    ASSERT_EQ(manager->sessions().size(), 2);
    EXPECT_EQ(manager->sessions()[0].id, "B");
    manager->processReceivedData(line("session_update", session("A", "completed")));
    ASSERT_EQ(manager->sessions().size(), 2);
    EXPECT_EQ(manager->sessions()[1].id, "A");
    EXPECT_EQ(manager->sessions()[1].status, "completed");
    ASSERT_EQ(manager->activeSessions().size(), 1);
    EXPECT_EQ(manager->activeSessions()[0].id, "B");
}

TEST_F(Protocol, CommandResultShapes)
{
    manager->processReceivedData(line("session_update", session("A")));
    manager->processReceivedData(line("command_result", QByteArray("[]")));
    EXPECT_TRUE(manager->sessions().isEmpty());

    manager->processReceivedData(line("command_result", QJsonDocument(QJsonArray{session("X"), session("Y")}).toJson()));
    ASSERT_EQ(manager->sessions().size(), 2);
    EXPECT_EQ(manager->sessions()[0].id, "X");

    manager->processReceivedData(line("command_result", session("Z")));
    ASSERT_EQ(manager->sessions().size(), 3);
    EXPECT_EQ(manager->sessions()[0].id, "Z");

    manager->processReceivedData(line("command_result", QJsonObject{{"tts_enabled", "true"}}));
    EXPECT_TRUE(manager->ttsEnabled());
    manager->processReceivedData(line("command_result", QJsonObject{{"devices", QJsonArray{"Küche", "Büro"}}, {"tts_enabled", "false"}}));
    EXPECT_EQ(manager->availableAirPlayDevices(), (QStringList{"Küche", "Büro"}));
    EXPECT_FALSE(manager->ttsEnabled());

    manager->processReceivedData(line("command_result", QJsonObject{{"devices", QJsonArray{"Küche", "Büro"}}, {"tts_enabled", true}}));
    EXPECT_FALSE(manager->ttsEnabled());
    manager->processReceivedData(line("command_result", QJsonObject{{"tts_enabled", "true"}}));
    EXPECT_TRUE(manager->ttsEnabled());
    EXPECT_EQ(manager->availableAirPlayDevices().size(), 2);
}

struct ConversationCase {
    const char* name;
    const char* stateJson;
    AppConversationState expected;
    std::optional<QString> lastQuestion;
};

class ConversationStates : public ClaudeFixture, public ::testing::WithParamInterface<ConversationCase> {};

TEST_P(ConversationStates, Apply)
{
    const ConversationCase& c = GetParam();
    manager->applyConversationState(QJsonDocument::fromJson(R"({"type":"waiting_for_input","question":"Q0"})").object());
    manager->applyConversationState(QJsonDocument::fromJson(c.stateJson).object());
    EXPECT_EQ(manager->conversationState(), c.expected) << c.name;
    EXPECT_EQ(manager->lastQuestion(), c.lastQuestion) << c.name;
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
    manager->processReceivedData(line("conversation_state", QJsonObject{{"state", QJsonObject{{"type", "waiting_for_input"}, {"question", "Welche Datei?"}}}}));
    EXPECT_EQ(manager->conversationState(), AppConversationState::waitingForInput("Welche Datei?", {}));
    EXPECT_TRUE(manager->conversationEntries().isEmpty());

    manager->processReceivedData(line("conversation_state", QJsonObject{{"session_id", "S"}, {"state", QJsonObject{{"type", "waiting_for_input"}, {"question", "Welche Datei?"}}}}));
    ASSERT_EQ(manager->conversationEntries().size(), 1);
    EXPECT_EQ(manager->conversationEntries()[0].speaker, AppConversationEntry::Speaker::claude);
    EXPECT_EQ(manager->conversationEntries()[0].text, "Welche Datei?");
    EXPECT_FALSE(manager->conversationEntries()[0].toolName);

    // A state that is not an object is ignored.
    manager->processReceivedData(line("conversation_state", QJsonObject{{"session_id", "S"}, {"state", "idle"}}));
    EXPECT_EQ(manager->conversationState().kind, AppConversationState::Kind::waitingForInput);
}

TEST_F(Protocol, LogKeepsTheNewest500)
{
    QByteArray chunk;
    for (int i = 0; i < 501; ++i)
        chunk += line("log_entry", logEntry(QString::number(i)));
    manager->processReceivedData(chunk);
    ASSERT_EQ(manager->logEntries().size(), 500);
    EXPECT_EQ(manager->logEntries().first().message, "1");
    EXPECT_EQ(manager->logEntries().last().message, "500");
}

TEST_F(Protocol, ToolUseBecomesALogEntry)
{
    manager->processReceivedData(line("tool_use", QJsonObject{{"toolName", "Bash"}, {"timestamp", "2025-01-31T12:34:56Z"}}));
    manager->processReceivedData(line("tool_use", QJsonObject{{"toolName", "Edit"}, {"timestamp", "2025-01-31T12:34:57Z"},
                                                              {"input", QJsonObject{{"a_path", "x.cpp"}, {"b_text", "y"}}}}));
    ASSERT_EQ(manager->logEntries().size(), 2);
    EXPECT_EQ(manager->logEntries()[0].message, "Tool: Bash");
    EXPECT_EQ(manager->logEntries()[0].level, "TOOL");
    EXPECT_FALSE(manager->logEntries()[0].metadata);
    EXPECT_FALSE(manager->logEntries()[0].sessionId);
    EXPECT_EQ(manager->logEntries()[1].message, "Tool: Edit — x.cpp, y");
    EXPECT_EQ(manager->logEntries()[1].metadata->value("a_path"), "x.cpp");
}

TEST_F(Protocol, ErrorMessages)
{
    manager->processReceivedData(line("error", QJsonObject{{"error", "Unknown session: 7"}}));
    EXPECT_TRUE(log.contains("[DAEMON→APP] ERROR from daemon: Unknown session: 7"));
    ASSERT_EQ(manager->logEntries().size(), 1);
    EXPECT_EQ(manager->logEntries()[0].level, "ERROR");
    EXPECT_EQ(manager->logEntries()[0].timestamp, clock.now());

    manager->processReceivedData(line("error", QJsonObject{{"error", "x"}, {"code", 3}}));
    manager->processReceivedData(line("error", QJsonObject{{"reason", "x"}}));
    EXPECT_EQ(log.matching("[DAEMON→APP] ERROR: Could not decode error payload: ").size(), 2);
    EXPECT_EQ(manager->logEntries().size(), 1);
}

TEST_F(Protocol, UnknownTypesAndBadPayloadsChangeNothing)
{
    manager->processReceivedData(line("mystery", QJsonObject{{"a", 1}}));
    manager->processReceivedData(line("session_update", QJsonObject{{"id", "A"}}));
    manager->processReceivedData(line("log_entry", QByteArray("[1,2]")));
    EXPECT_TRUE(manager->sessions().isEmpty());
    EXPECT_TRUE(manager->logEntries().isEmpty());
    EXPECT_TRUE(log.matching("ERROR").isEmpty());
}

TEST_F(Protocol, SendingWhileDisconnectedWritesNothing)
{
    manager->sendCommand("speak", {{"text", "Hallo"}});
    EXPECT_TRUE(log.contains("[APP→DAEMON] ERROR: Socket not connected (fd=-1), cannot send 'speak'"));
    EXPECT_TRUE(log.matching("Written").isEmpty());
}

TEST_F(Protocol, CommandLineFormat)
{
    connectToFakeDaemon();
    manager->sendCommand("toggle_tts", {{"enabled", "true"}});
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

TEST_F(Protocol, FilteredLogs)
{
    auto entry = [](const QString& message, const QString& level, const QString& sessionId) {
        QJsonObject o = logEntry(message, level);
        if (!sessionId.isEmpty())
            o.insert("sessionId", sessionId);
        return line("log_entry", o);
    };
    manager->processReceivedData(entry("a err", "ERROR", "S1") + entry("b warn", "WARN", "S1") + entry("c tool", "TOOL", "S1")
                                 + entry("d err", "ERROR", "S2") + entry("e err", "ERROR", "") + entry("F SEC", "SEC", "S1"));
    auto messages = [this] {
        QStringList list;
        for (const LogEntryInfo& e : manager->filteredLogs())
            list.append(e.message);
        return list;
    };
    EXPECT_EQ(messages().size(), 6);
    manager->setSelectedSessionId(QString("S1"));
    manager->setLogFilter(ClaudeSessionManager::LogFilter::errors);
    EXPECT_EQ(messages(), (QStringList{"a err", "b warn"}));
    manager->setSearchText("WARN");
    EXPECT_EQ(messages(), QStringList{"b warn"});
    manager->setSearchText("f sec");
    manager->setLogFilter(ClaudeSessionManager::LogFilter::security);
    EXPECT_EQ(messages(), QStringList{"F SEC"});
    manager->setSelectedSessionId(std::nullopt);
    manager->setSearchText("");
    manager->setLogFilter(ClaudeSessionManager::LogFilter::tools);
    EXPECT_EQ(messages(), QStringList{"c tool"});
}

TEST_F(Protocol, BackChannelSettingIsLoaded)
{
    EXPECT_TRUE(manager->terminalMonitorEnabled());
    temp.seed({{"terminalBackChannelEnabled", false}});
    auto stored = temp.load();
    ClaudeServices env;
    env.clock = &clock;
    env.processes = &runner;
    env.sockets = &sockets;
    env.settings = stored.get();
    env.terminal = &terminal;
    EXPECT_FALSE(ClaudeSessionManager(env).terminalMonitorEnabled());
}

} // namespace
