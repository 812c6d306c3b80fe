#include "platform/linux/proc/ProcStat.h"

#include "tests/support/TableTests.h"

#include <gtest/gtest.h>

namespace {

struct StatCase {
    std::string name;
    QByteArray stat;
    std::optional<ProcStat::Fields> expected;
};
void PrintTo(const StatCase& c, std::ostream* os) { *os << c.name; }

class StatParsing : public ::testing::TestWithParam<StatCase> {};

TEST_P(StatParsing, ReadsTheParentTheGroupsAndTheStartTime)
{
    EXPECT_EQ(ProcStat::parse(GetParam().stat), GetParam().expected);
}

// pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
// utime stime cutime cstime priority nice threads itrealvalue starttime vsize ...
INSTANTIATE_TEST_SUITE_P(Cases, StatParsing, ::testing::Values(
    StatCase{"plain", "4321 (claude) S 1 4321 4321 34816 4400 4194560 1 0 0 0 0 0 0 0 20 0 1 0 987654 1000 200\n",
             ProcStat::Fields{1, 4321, 4400, 987654}},
    StatCase{"a name with blanks and parentheses", "77 (a) b (c)) R 1 70 70 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 55 1 1\n",
             ProcStat::Fields{1, 70, -1, 55}},
    StatCase{"cut short before the start time", "77 (x) S 1 70 70 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0",
             ProcStat::Fields{1, 70, -1, std::nullopt}},
    StatCase{"cut short before the terminal group", "77 (x) S 1 70 70", std::nullopt},
    StatCase{"not a stat line", "garbage", std::nullopt}),
    CaseName());

TEST(ProcStatus, ReadsTheRealUid)
{
    EXPECT_EQ(ProcStat::parseRealUid("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t5\n"), 1000);
    EXPECT_FALSE(ProcStat::parseRealUid("Name:\tx\n"));
    EXPECT_FALSE(ProcStat::parseRealUid("Uid:\tnobody\n"));
}

} // namespace
