#include "common/DesktopEntryQuoter.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopEntryQuoter, QuotesAnExecArgument)
{
    struct Case {
        const char* text;
        const char* value;  // as it stands in the key file
    };
    const Case cases[] = {
        {"/usr/bin/parlovox", "/usr/bin/parlovox"},
        {"/home/a/My Builds/parlovox", "\"/home/a/My Builds/parlovox\""},
        {"/home/jürgen/parlovox", "/home/jürgen/parlovox"},
        // Inside the quotes " ` $ \ take a backslash, which the key file doubles again.
        {"/x/\"q\"", "\"/x/\\\\\"q\\\\\"\""},
        {"/x/$HOME/`id`", "\"/x/\\\\$HOME/\\\\`id\\\\`\""},
        {"/x/a\\b", "\"/x/a\\\\\\\\b\""},
        // A percent sign would start a field code.
        {"/x/100%/p", "/x/100%%/p"},
        {"/x/it's;rm -rf ~ &", "\"/x/it's;rm -rf ~ &\""},
        {"/x/a\nb", "\"/x/a\\nb\""},
        {"/x/a\tb", "\"/x/a\\tb\""},
        {"/x/a\rb", "\"/x/a\\rb\""},
        {"", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntryQuoter::execArgument(QString::fromUtf8(c.text)), QString::fromUtf8(c.value)) << c.text;
}

TEST(DesktopEntryQuoter, RefusesControlCharacters)
{
    for (const char16_t* text : {u"/x/a\u0001b", u"/x/a\u001bb", u"/x/a\u007fb"})
        EXPECT_FALSE(DesktopEntryQuoter::execArgument(QString::fromUtf16(text)));
}

} // namespace
