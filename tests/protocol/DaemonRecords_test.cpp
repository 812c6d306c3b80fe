#include "protocol/DaemonRecords.h"

#include "common/IsoDate.h"

#include "tests/support/TableTests.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject validStatus()
{
    return {{"status", "running"}, {"uptimeSeconds", 1.5}, {"pid", 77}, {"activeSessions", 0},
            {"maxSessions", 3}, {"version", "2.0.0"}, {"timestamp", "2025-01-31T12:34:56Z"}};
}

struct StatusCase {
    const char* name;
    const char* key;
    QJsonValue value;  // Undefined removes the key
    bool decodes;
};

class StatusDecoding : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusDecoding, StrictFields)
{
    const StatusCase& c = GetParam();
    QJsonObject object = validStatus();
    if (c.value.isUndefined())
        object.remove(c.key);
    else
        object.insert(c.key, c.value);
    EXPECT_EQ(DaemonStatusInfo::decode(object).has_value(), c.decodes) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusDecoding, ::testing::Values(
    StatusCase{"fractional seconds", "timestamp", "2025-01-31T12:34:56.789Z", false},
    StatusCase{"no zone", "timestamp", "2025-01-31T12:34:56", false},
    StatusCase{"date only", "timestamp", "2025-01-31", false},
    StatusCase{"offset zone", "timestamp", "2025-01-31T13:34:56+01:00", false},
    StatusCase{"impossible date", "timestamp", "2025-02-30T12:34:56Z", false},
    StatusCase{"missing version", "version", QJsonValue::Undefined, false},
    StatusCase{"null version", "version", QJsonValue::Null, false},
    StatusCase{"pid as text", "pid", "77", false},
    StatusCase{"pid beyond 32 bits", "pid", 3000000000.0, false},
    StatusCase{"pid fraction", "pid", 7.5, false},
    StatusCase{"integer uptime", "uptimeSeconds", 3, true},
    StatusCase{"extra key", "extra", "ignored", true}),
    CaseName());

TEST(DaemonRecords, SessionOptionalFieldsMayBeNullOrAbsent)
{
    QJsonObject object{{"id", "S1"}, {"prompt", "p"}, {"repoPath", "/r"}, {"source", "local"}, {"status", "running"},
                       {"startedAt", "2025-01-31T12:00:00Z"}, {"completedAt", QJsonValue::Null},
                       {"toolUsage", QJsonObject{{"Read", 3}}}, {"disabledTools", QJsonArray{"Bash"}}};
    const auto session = ClaudeSessionInfo::decode(object);
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->completedAt);
    EXPECT_FALSE(session->pid);
    EXPECT_EQ(session->toolUsage.value("Read"), 3);
    EXPECT_EQ(session->disabledTools, QStringList{"Bash"});
    EXPECT_EQ(ClaudeSessionInfo::decode(session->toJson()), session);

    object.insert("toolUsage", QJsonObject{{"Read", "3"}});
    EXPECT_FALSE(ClaudeSessionInfo::decode(object));
    object.insert("toolUsage", QJsonObject{});
    object.insert("disabledTools", QJsonArray{1});
    EXPECT_FALSE(ClaudeSessionInfo::decode(object));
}

TEST(DaemonRecords, LogEntryMetadataMustBeText)
{
    QJsonObject object{{"timestamp", "2025-01-31T12:34:56Z"}, {"level", "WARN"}, {"message", "m"},
                       {"metadata", QJsonObject{{"k", 1}}}};
    EXPECT_FALSE(LogEntryInfo::decode(object));
    object.insert("metadata", QJsonObject{{"k", "v"}});
    ASSERT_TRUE(LogEntryInfo::decode(object));
    EXPECT_EQ(LogEntryInfo::decode(object)->metadata->value("k"), "v");
}

TEST(DaemonRecords, Identities)
{
    LogEntryInfo entry;
    entry.timestamp = *IsoDate::parse(u"2025-01-31T12:34:56Z");
    entry.message = "abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(entry.identity(), "1738326896.0-abcdefghijklmnopqrst");
    ToolUseEventInfo tool;
    tool.timestamp = entry.timestamp;
    tool.toolName = "Bash";
    EXPECT_EQ(tool.identity(), "1738326896.0-Bash");
}

TEST(DaemonRecords, EnvelopeNeedsTwoStrings)
{
    EXPECT_TRUE(SocketMessage::decode(R"({"type":"heartbeat","payload":"{}"})"));
    EXPECT_FALSE(SocketMessage::decode(R"({"type":"heartbeat","payload":{}})"));
    EXPECT_FALSE(SocketMessage::decode(R"({"type":"heartbeat"})"));
    EXPECT_FALSE(SocketMessage::decode(R"(["heartbeat"])"));
    EXPECT_FALSE(SocketMessage::decode("\xff\xfe"));
    const SocketMessage message{"log_entry", R"({"message":"zwei\nZeilen"})"};
    EXPECT_FALSE(message.line().chopped(1).contains('\n'));
    EXPECT_EQ(SocketMessage::decode(message.line().chopped(1)), message);
}

TEST(DaemonRecords, CommandTravelsWithTextParameters)
{
    const QDateTime now(QDate(2025, 1, 31), QTime(12, 34, 56, 789), Qt::UTC);
    const DaemonCommand sent = DaemonCommand::make("toggle_tts", {{"enabled", "true"}}, now);
    const QJsonObject wire = QJsonDocument::fromJson(sent.encode()).object();
    EXPECT_EQ(wire, (QJsonObject{{"id", sent.id}, {"type", "toggle_tts"}, {"timestamp", "2025-01-31T12:34:56Z"},
                                 {"source", "local"}, {"parameters", QJsonObject{{"enabled", "true"}}}}));
    EXPECT_NE(DaemonCommand::make("x", {}, now).id, sent.id);
    const auto received = DaemonCommand::decode(sent.encode());
    ASSERT_TRUE(received);
    EXPECT_EQ(received->type, "toggle_tts");
    EXPECT_EQ(received->parameters, sent.parameters);
}

TEST(DaemonRecords, CommandNeedsATypeAndAnObjectOfParametersIfAny)
{
    struct Case {
        const char* json;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"type":"list_sessions"})", true},
        {R"({"type":"speak","parameters":{"text":1}})", true},  // the handler checks each value
        {R"({"type":"speak","parameters":null})", false},
        {R"({"type":"speak","parameters":[]})", false},
        {R"({"type":5})", false},
        {R"(["list_sessions"])", false},
        {"not json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaemonCommand::decode(c.json).has_value(), c.decodes) << c.json;
}

TEST(DaemonRecords, ErrorPayloadIsAnObjectOfTextWithError)
{
    EXPECT_EQ(DaemonErrorInfo::decode(compactJson(DaemonErrorInfo{"Unknown session: 7"}.toJson()))->error, "Unknown session: 7");
    EXPECT_FALSE(DaemonErrorInfo::decode(R"({"error":"x","code":3})"));
    EXPECT_FALSE(DaemonErrorInfo::decode(R"({"reason":"x"})"));
    EXPECT_FALSE(DaemonErrorInfo::decode(R"(["error"])"));
}

TEST(DaemonRecords, SpeechStateTakesEachWellShapedField)
{
    const SpeechStateInfo full{QStringList{"Küche"}, false, QString("default")};
    const QJsonObject wire = full.toJson();
    EXPECT_EQ(wire.value("tts_enabled"), "false");  // text, not a JSON boolean
    const SpeechStateInfo back = SpeechStateInfo::decode(wire);
    EXPECT_EQ(back.devices, full.devices);
    EXPECT_EQ(back.ttsEnabled, full.ttsEnabled);
    EXPECT_EQ(back.ttsDevice, full.ttsDevice);

    const SpeechStateInfo odd = SpeechStateInfo::decode({{"devices", QJsonArray{"a", 1}}, {"tts_enabled", true}});
    EXPECT_FALSE(odd.devices);
    EXPECT_FALSE(odd.ttsEnabled);
    EXPECT_EQ(SpeechStateInfo::decode({{"tts_enabled", "yes"}}).ttsEnabled, false);
    EXPECT_TRUE(SpeechStateInfo{}.toJson().isEmpty());
}

// What the daemon writes reads back the same; fields a reader has a fallback
// for may be missing, but not the state object, and no unknown kind.
TEST(DaemonRecords, ConversationStateReadsBackWhatTheDaemonWrites)
{
    using Kind = ConversationStateInfo::Kind;
    ConversationStateInfo asked;
    asked.sessionId = "S-1";
    asked.kind = Kind::waitingForInput;
    asked.question = "Weiter?";
    asked.options = {"Ja", "Nein"};
    EXPECT_EQ(ConversationStateInfo::decode(asked.toJson()), asked);
    ConversationStateInfo done;
    done.sessionId = "S-1";
    done.kind = Kind::completed;
    done.summary = "Fertig";
    EXPECT_EQ(ConversationStateInfo::decode(done.toJson()), done);

    const auto bare = ConversationStateInfo::decode({{"state", QJsonObject{{"type", "waiting_for_input"}, {"options", QJsonArray{"a", 1}}}}});
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->sessionId);
    EXPECT_FALSE(bare->question);
    EXPECT_TRUE(bare->options.isEmpty());
    EXPECT_EQ(ConversationStateInfo::decode({{"state", QJsonObject{}}})->kind, Kind::idle);
    EXPECT_FALSE(ConversationStateInfo::decode({{"state", "idle"}}));
    EXPECT_FALSE(ConversationStateInfo::decode({{"state", QJsonObject{{"type", "dancing"}}}}));
}

TEST(DaemonRecords, CommandResultIsTheSessionListOneSessionOrTheSpeechState)
{
    ClaudeSessionInfo session;
    session.id = "A";
    session.status = "running";
    session.startedAt = IsoDate::parse(u"2025-01-31T12:00:00Z").value();
    const QByteArray one = compactJson(session.toJson());
    const auto list = CommandResultInfo::decode("[" + one + "," + one + "]");
    ASSERT_TRUE(list && list->sessions);
    EXPECT_EQ(list->sessions->size(), 2);
    const auto single = CommandResultInfo::decode(one);
    ASSERT_TRUE(single && single->session);
    EXPECT_EQ(single->session->id, "A");
    const auto speech = CommandResultInfo::decode(R"({"tts_enabled":"true"})");
    ASSERT_TRUE(speech && speech->speech);
    EXPECT_EQ(speech->speech->ttsEnabled, true);
    // A list with one record that is no session is nothing at all.
    EXPECT_FALSE(CommandResultInfo::decode("[" + one + ",{}]"));
    EXPECT_FALSE(CommandResultInfo::decode("not json"));
}

} // namespace
