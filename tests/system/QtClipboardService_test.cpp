#include "platform/linux/gui/QtClipboardService.h"
#include "system/ClipboardManager.h"
#include "tests/support/LogCapture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QByteArray readClipboardFromAnotherProcess()
{
    QProcess xclip;
    QSignalSpy finished(&xclip, &QProcess::finished);
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    // Wait in the event loop: this process has to answer xclip's request.
    EXPECT_TRUE(finished.wait(10000)) << "xclip did not finish";
    return xclip.readAllStandardOutput();
}

TEST(QtClipboardService, CopiedTextIsReadByAnotherProcess)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable("xclip").isEmpty())
        GTEST_SKIP() << "needs an X display and xclip";
    QtClipboardService clipboard;
    ClipboardManager manager(clipboard);
    const QString text = "Grüezi mitenand, das isch en Täscht 👍\nzweiti Zile";
    LogCapture log;
    manager.copy(text);

    EXPECT_EQ(readClipboardFromAnotherProcess(), text.toUtf8());
    EXPECT_EQ(clipboard.text(), text);

    manager.copy("second");
    EXPECT_EQ(readClipboardFromAnotherProcess(), "second");
}

} // namespace
