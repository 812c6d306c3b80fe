#include "claude/DaemonRecords.h"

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
    StatusCase{"offset zone", "timestamp", "2025-01-31T13:34:56+01:00", true},
    StatusCase{"impossible date", "timestamp", "2025-02-30T12:34:56Z", false},
    StatusCase{"missing version", "version", QJsonValue::Undefined, false},
    StatusCase{"null version", "version", QJsonValue::Null, false},
    StatusCase{"pid as text", "pid", "77", false},
    StatusCase{"pid beyond 32 bits", "pid", 3000000000.0, false},
    StatusCase{"pid fraction", "pid", 7.5, false},
    StatusCase{"integer uptime", "uptimeSeconds", 3, true},
    StatusCase{"extra key", "extra", "ignored", true}),
    CaseName());

TEST(DaemonRecords, OffsetDatesBecomeUtc)
{
    QJsonObject object = validStatus();
    object.insert("timestamp", "2025-01-31T13:34:56+01:00");
    EXPECT_EQ(DaemonDates::format(DaemonStatusInfo::decode(object)->timestamp), "2025-01-31T12:34:56Z");
}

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
    entry.timestamp = *DaemonDates::parse("2025-01-31T12:34:56Z");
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
}

} // namespace
