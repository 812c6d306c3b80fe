#include "common/StrictJsonReader.h"

#include <QJsonDocument>

#include <functional>

#include <gtest/gtest.h>

namespace {

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(StrictJsonReader, ReadsEveryKindAndStaysOk)
{
    StrictJsonReader r(object(R"({"s":"t","n":1.5,"i":-7,"b":true,"d":"2025-01-31T12:34:56Z",
        "u":"0f8fad5b-d9cb-469f-a165-70867728950e","a":["x","y"],"m":{"k":"v"},"c":{"Read":3},"nul":null})"));
    EXPECT_EQ(r.string("s"), "t");
    EXPECT_EQ(r.number("n"), 1.5);
    EXPECT_EQ(r.integer("i"), -7);
    EXPECT_TRUE(r.boolean("b"));
    EXPECT_EQ(r.date("d"), QDateTime(QDate(2025, 1, 31), QTime(12, 34, 56), Qt::UTC));
    EXPECT_EQ(r.uuid("u"), QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
    EXPECT_EQ(r.stringArray("a"), (QStringList{"x", "y"}));
    EXPECT_EQ(r.stringMap("m").value("k"), "v");
    EXPECT_EQ(r.integerMap("c").value("Read"), 3);
    // Absent and null optionals read as unset without failing.
    EXPECT_FALSE(r.optionalString("nul"));
    EXPECT_FALSE(r.optionalDate("absent"));
    EXPECT_FALSE(r.optionalInteger("nul"));
    EXPECT_TRUE(r.booleanOr("absent", true));
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
}

TEST(StrictJsonReader, FirstFailureIsKept)
{
    StrictJsonReader r(object(R"({"s":5,"d":"2025-01-31T12:34:56.5Z"})"));
    r.string("s");
    r.string("missing");
    r.date("d");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "the value of \"s\" has the wrong type");

    StrictJsonReader missing(object(R"({})"));
    missing.date("when");
    EXPECT_EQ(missing.error(), "the key \"when\" is missing");

    StrictJsonReader date(object(R"({"when":"2025-01-31T12:34:56.5Z"})"));
    date.date("when");
    EXPECT_EQ(date.error(), "\"when\" is not a UTC date of the form 2025-03-01T17:42:05Z");
}

TEST(StrictJsonReader, EachShapeFailsOnTheWrongValue)
{
    struct Case {
        const char* json;
        std::function<void(StrictJsonReader&)> read;
    };
    const Case cases[] = {
        {R"({"k":null})", [](StrictJsonReader& r) { r.string("k"); }},
        {R"({"k":"1"})", [](StrictJsonReader& r) { r.number("k"); }},
        {R"({"k":1.5})", [](StrictJsonReader& r) { r.integer("k"); }},
        {R"({"k":3000000000})", [](StrictJsonReader& r) { r.integer("k", StrictJsonReader::int32Min, StrictJsonReader::int32Max); }},
        {R"({"k":9223372036854775808})", [](StrictJsonReader& r) { r.integer("k"); }},
        {R"({"k":1})", [](StrictJsonReader& r) { r.boolean("k"); }},
        {R"({"k":"yes"})", [](StrictJsonReader& r) { r.booleanOr("k", true); }},
        {R"({"k":"{0F8FAD5B-D9CB-469F-A165-70867728950E}"})", [](StrictJsonReader& r) { r.uuid("k"); }},
        {R"({"k":["a",1]})", [](StrictJsonReader& r) { r.stringArray("k"); }},
        {R"({"k":{"a":1}})", [](StrictJsonReader& r) { r.stringMap("k"); }},
        {R"({"k":{"a":"1"}})", [](StrictJsonReader& r) { r.integerMap("k"); }},
        {R"({"k":[]})", [](StrictJsonReader& r) { r.optionalObject("k"); }},
        {R"({"k":5})", [](StrictJsonReader& r) { r.optionalString("k"); }},
        {R"({"k":"2025-01-31T12:34:56+01:00"})", [](StrictJsonReader& r) { r.optionalDate("k"); }},
    };
    for (const Case& c : cases) {
        StrictJsonReader r(object(c.json));
        c.read(r);
        EXPECT_FALSE(r.ok()) << c.json;
    }
}

} // namespace
