#include "protocol/LineFramer.h"

#include "tests/support/TableTests.h"

#include <gtest/gtest.h>

namespace {

struct FramingCase {
    const char* name;
    QList<QByteArray> chunks;
    QList<QByteArray> lines;
    int dropped;
    qsizetype maxLine = LineFramer::daemonLineLimit;
};

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, Lines)
{
    const FramingCase& c = GetParam();
    LineFramer buffer(c.maxLine);
    QList<QByteArray> lines;
    int dropped = 0;
    for (const QByteArray& chunk : c.chunks) {
        const LineFramer::Output out = buffer.append(chunk);
        lines += out.lines;
        dropped += out.dropped;
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
}

const QByteArray huge(LineFramer::daemonLineLimit + 1, 'x');
const QByteArray largest(LineFramer::daemonLineLimit, 'y');

INSTANTIATE_TEST_SUITE_P(Cases, Framing, ::testing::Values(
    FramingCase{"two in one chunk", {"a\nb\n"}, {"a", "b"}, 0},
    FramingCase{"split line", {"ab", "c\nd"}, {"abc"}, 0},
    FramingCase{"empty lines skipped", {"\n\n\na\n\n"}, {"a"}, 0},
    FramingCase{"largest line kept", {largest + "\nz\n"}, {largest, "z"}, 0},
    FramingCase{"overlong line in one chunk", {huge + "\nz\n"}, {"z"}, 1},
    FramingCase{"overlong line over chunks", {huge, "more", "tail\nz\n"}, {"z"}, 1},
    FramingCase{"overlong without end", {huge, huge}, {}, 1},
    FramingCase{"no limit keeps every line", {huge, "x\nz\n"}, {huge + "x", "z"}, 0, LineFramer::unlimited}),
    CaseName());

TEST(LineFramer, KeepsTheTailUntilItsLineFeedAndClearForgetsIt)
{
    LineFramer framer;
    EXPECT_TRUE(framer.append("ab").lines.isEmpty());
    EXPECT_EQ(framer.pending(), "ab");
    framer.clear();
    EXPECT_EQ(framer.append("c\n").lines, QList<QByteArray>{"c"});
    EXPECT_EQ(framer.pendingSize(), 0);

    // A cleared framer no longer swallows the rest of an overlong line.
    LineFramer limited(4);
    EXPECT_EQ(limited.append("123456").dropped, 1);
    limited.clear();
    EXPECT_EQ(limited.append("ok\n").lines, QList<QByteArray>{"ok"});
}

} // namespace
