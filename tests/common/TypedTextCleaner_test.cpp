#include "common/TypedTextCleaner.h"

#include "tests/support/TableTests.h"

#include <gtest/gtest.h>

namespace {

struct CleanCase {
    std::string name;
    QString text;
    QString cleaned;
    qsizetype spaced;
    qsizetype removed;
};

class TypedTextCleaning : public ::testing::TestWithParam<CleanCase> {};

TEST_P(TypedTextCleaning, LeavesOnlyWhatIsTypedAsShown)
{
    const CleanCase& c = GetParam();
    const TypedTextCleaner::Result result = TypedTextCleaner::cleaned(c.text);
    EXPECT_EQ(result.text, c.cleaned);
    EXPECT_EQ(result.spaced, c.spaced);
    EXPECT_EQ(result.removed, c.removed);
    EXPECT_TRUE(TypedTextCleaner::isPlain(result.text));
    EXPECT_EQ(TypedTextCleaner::isPlain(c.text), c.spaced == 0 && c.removed == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedTextCleaning,
    ::testing::Values(
        CleanCase{"plain", "Ja, bitte: $(id) `id` 'q' \\' ä 😀", "Ja, bitte: $(id) `id` 'q' \\' ä 😀", 0, 0},
        CleanCase{"line breaks", "Zeile 1\nZeile 2\r\nZeile 3\rZeile 4", "Zeile 1 Zeile 2 Zeile 3 Zeile 4", 3, 0},
        CleanCase{"tab and unicode line breaks", QString::fromUtf16(u"a\tb\u2028c\u0085d"), "a b c d", 3, 0},
        CleanCase{"kill line and interrupt", QString::fromUtf16(u"a\u0015b\u0003c\u007f"), "abc", 0, 3},
        CleanCase{"escape sequence", QString::fromUtf16(u"\u001b[201~x\u009b1m"), "[201~x1m", 0, 2},
        CleanCase{"bidi and zero width", QString::fromUtf16(u"rechts\u202elinks\u2066i\u2069 z\u200bw\ufeff"),
                  "rechtslinksi zw", 0, 5},
        CleanCase{"half surrogate", QString(QChar(0xd800)) + "x", "x", 0, 1}),
    CaseName());

TEST(TypedTextCleaner, ShowsHiddenCharactersInLogLines)
{
    EXPECT_EQ(TypedTextCleaner::visible(QString::fromUtf16(u"a\u0015b\u202ec")), "a\\u{15}b\\u{202e}c");
}

} // namespace
