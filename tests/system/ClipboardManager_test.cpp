#include "system/ClipboardManager.h"

#include "tests/support/FakeClipboard.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

struct CopyCase {
    const char* name;
    QString text;
    QString logged;  // what the line shows before the three dots
};

class ClipboardManagerCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(ClipboardManagerCopy, PutsTheWholeTextOnTheClipboardAndLogsItsFirst50Characters)
{
    FakeClipboard clipboard;
    ClipboardManager manager(clipboard);
    LogCapture log;
    manager.copy(GetParam().text);
    EXPECT_EQ(QString::fromStdString(log.output()),
              "📋 Copied to clipboard: " + GetParam().logged + "...\n");
    EXPECT_EQ(clipboard.history, QStringList{GetParam().text});
}

const QString fifty = QString(50, 'a');
// A thumbs-up with a skin tone is four UTF-16 units but one character.
const QString thumbsUp = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardManagerCopy,
    testing::Values(CopyCase{"Empty", "", ""},
                    CopyCase{"TenCharacters", "Hallo Welt", "Hallo Welt"},
                    CopyCase{"Exactly50", fifty, fifty},
                    CopyCase{"LongerIsCut", fifty + "bcd", fifty},
                    CopyCase{"MultiLine", "eins\nzwei", "eins\nzwei"},
                    CopyCase{"EmojiAtTheCutStaysWhole", QString(49, 'a') + thumbsUp + "tail",
                             QString(49, 'a') + thumbsUp},
                    CopyCase{"CombiningAccentCountsOnce", QString(49, 'a') + QString::fromUtf8("e\xCC\x81") + "x",
                             QString(49, 'a') + QString::fromUtf8("e\xCC\x81")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClipboardManager, EachCopyReplacesTheClipboard)
{
    FakeClipboard clipboard;
    ClipboardManager manager(clipboard);
    LogCapture log;
    manager.copy("first");
    manager.copy("second");
    EXPECT_EQ(clipboard.text(), "second");
}

} // namespace
