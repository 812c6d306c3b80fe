#include "daemon/StreamJsonParser.h"

#include "tests/support/TableTests.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

struct LineCase {
    std::string name;
    QByteArray line;
    QList<StreamJsonEvent> expected;
    bool json = true;
};

StreamJsonEvent event(StreamJsonEvent::Kind kind, QString text = {}, QString tool = {}, QJsonObject input = {},
                      bool isError = false, QString sessionId = {})
{
    StreamJsonEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.toolName = std::move(tool);
    e.input = std::move(input);
    e.isError = isError;
    e.sessionId = std::move(sessionId);
    return e;
}

class StreamLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(StreamLines, BecomeEvents)
{
    bool ok = false;
    EXPECT_EQ(StreamJsonParser::parse(GetParam().line, &ok), GetParam().expected);
    EXPECT_EQ(ok, GetParam().json);
}

using K = StreamJsonEvent::Kind;
INSTANTIATE_TEST_SUITE_P(Cases, StreamLines, ::testing::Values(
    LineCase{"init", R"({"type":"system","subtype":"init","session_id":"abc","tools":["Read"]})",
             {event(K::init, {}, {}, {}, false, "abc")}},
    LineCase{"other system line", R"({"type":"system","subtype":"compact_boundary"})", {}},
    LineCase{"text and tool in one message",
             R"({"type":"assistant","message":{"content":[{"type":"text","text":"Ich schaue."},{"type":"tool_use","id":"t","name":"Grep","input":{"pattern":"x"}}]}})",
             {event(K::text, "Ich schaue."), event(K::toolUse, {}, "Grep", {{"pattern", "x"}})}},
    LineCase{"blank text and thinking are skipped",
             R"({"type":"assistant","message":{"content":[{"type":"text","text":"  "},{"type":"thinking","thinking":"hm"}]}})", {}},
    LineCase{"failed tool with block content",
             R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","is_error":true,"content":[{"type":"text","text":"nope"}]}]}})",
             {event(K::toolError, "nope", {}, {}, true)}},
    LineCase{"successful tool result", R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":"ok"}]}})", {}},
    LineCase{"user text echo", R"({"type":"user","message":{"role":"user","content":"hallo"}})", {}},
    LineCase{"success result", R"({"type":"result","subtype":"success","is_error":false,"result":"Fertig","session_id":"abc"})",
             {event(K::result, "Fertig", {}, {}, false, "abc")}},
    LineCase{"error result without text", R"({"type":"result","subtype":"error_max_turns","is_error":false})",
             {event(K::result, "error_max_turns", {}, {}, true)}},
    LineCase{"not json", "Loading...", {}, false},
    LineCase{"json but not an object", "[1,2]", {}, false}),
    CaseName());

TEST(StreamJsonParser, ToolInputValuesBecomeText)
{
    const QJsonObject input{{"file_path", "/a b"}, {"limit", 20}, {"offset", 1.5}, {"all", true},
                            {"edits", QJsonArray{QJsonObject{{"old", "x"}}}}, {"none", QJsonValue::Null}};
    EXPECT_EQ(StreamJsonParser::inputAsText(input),
              (QJsonObject{{"file_path", "/a b"}, {"limit", "20"}, {"offset", "1.5"}, {"all", "true"},
                           {"edits", R"([{"old":"x"}])"}, {"none", "null"}}));
}

} // namespace
