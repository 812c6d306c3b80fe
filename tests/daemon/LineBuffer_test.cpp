#include "daemon/LineBuffer.h"

#include "tests/support/TableTests.h"

#include <gtest/gtest.h>

namespace {

struct FramingCase {
    const char* name;
    QList<QByteArray> chunks;
    QList<QByteArray> lines;
    int dropped;
};

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, Lines)
{
    const FramingCase& c = GetParam();
    LineBuffer buffer;
    QList<QByteArray> lines;
    int dropped = 0;
    for (const QByteArray& chunk : c.chunks) {
        const LineBuffer::Output out = buffer.append(chunk);
        lines += out.lines;
        dropped += out.dropped;
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
}

const QByteArray huge(LineBuffer::maxLine + 1, 'x');
const QByteArray largest(LineBuffer::maxLine, 'y');

INSTANTIATE_TEST_SUITE_P(Cases, Framing, ::testing::Values(
    FramingCase{"two in one chunk", {"a\nb\n"}, {"a", "b"}, 0},
    FramingCase{"split line", {"ab", "c\nd"}, {"abc"}, 0},
    FramingCase{"empty lines skipped", {"\n\n\na\n\n"}, {"a"}, 0},
    FramingCase{"largest line kept", {largest + "\nz\n"}, {largest, "z"}, 0},
    FramingCase{"overlong line in one chunk", {huge + "\nz\n"}, {"z"}, 1},
    FramingCase{"overlong line over chunks", {huge, "more", "tail\nz\n"}, {"z"}, 1},
    FramingCase{"overlong without end", {huge, huge}, {}, 1}),
    CaseName());

} // namespace
