#include "common/IsoDate.h"
#include "common/UuidText.h"

#include "tests/support/TableTests.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

struct ParseCase {
    const char* name;
    const char* text;
    std::optional<QDateTime> expected;
};

class DateParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DateParsing, OnlyTheOneForm)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(IsoDate::parse(QString::fromLatin1(c.text)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DateParsing, ::testing::Values(
    ParseCase{"plain", "2025-03-01T17:42:05Z", utc(2025, 3, 1, 17, 42, 5)},
    ParseCase{"three-digit year padded", "0999-12-31T23:59:59Z", utc(999, 12, 31, 23, 59, 59)},
    ParseCase{"leap day", "2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
    ParseCase{"no leap day", "2025-02-29T00:00:00Z", std::nullopt},
    ParseCase{"hour 24", "2025-03-01T24:00:00Z", std::nullopt},
    ParseCase{"year zero", "0000-01-01T00:00:00Z", std::nullopt},
    ParseCase{"fractional seconds", "2025-03-01T17:42:05.123Z", std::nullopt},
    ParseCase{"offset", "2025-03-01T17:42:05+01:00", std::nullopt},
    ParseCase{"no zone", "2025-03-01T17:42:05", std::nullopt},
    ParseCase{"lower-case z", "2025-03-01T17:42:05z", std::nullopt},
    ParseCase{"blank for T", "2025-03-01 17:42:05Z", std::nullopt},
    ParseCase{"short month", "2025-3-01T17:42:05Z", std::nullopt},
    ParseCase{"sign in a field", "2025-03-01T17:-2:05Z", std::nullopt},
    ParseCase{"empty", "", std::nullopt}),
    CaseName());

TEST(IsoDate, FormatsUtcToTheSecondAndRefusesWhatTheFormCannotHold)
{
    const QDateTime berlin(QDate(2025, 3, 1), QTime(18, 42, 5, 999), Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(IsoDate::format(berlin), "2025-03-01T17:42:05Z");
    EXPECT_EQ(IsoDate::format(utc(999, 1, 2, 3, 4, 5)), "0999-01-02T03:04:05Z");
    EXPECT_EQ(IsoDate::format(QDateTime()), "");
    EXPECT_EQ(IsoDate::format(utc(10000, 1, 1, 0, 0, 0)), "");
    EXPECT_EQ(IsoDate::format(QDateTime(QDate(-5, 1, 1), QTime(0, 0), Qt::UTC)), "");
}

TEST(UuidText, CanonicalFormOnly)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_EQ(uuidText(id), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(parseUuidText(uuidText(id)), id);
    EXPECT_EQ(parseUuidText(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")), id);
    for (const char* bad : {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", "0F8FAD5BD9CB469FA16570867728950E",
                            "0F8FAD5B-D9CB-469F-A165-70867728950G", "0F8FAD5B-D9CB-469F-A165+70867728950E", ""})
        EXPECT_FALSE(parseUuidText(QString::fromLatin1(bad))) << bad;
}

} // namespace
