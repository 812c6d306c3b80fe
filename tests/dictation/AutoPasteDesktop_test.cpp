// Pasting into real windows on the test desktop (Xvfb with openbox): an xterm
// whose shell is replaced by a program that writes what it reads to a file
// (what the terminal got from the paste), and a Qt text window that prints its
// text. Keys go through XTest, the clipboard is this process's Qt clipboard and
// other programs read it through the X server.
#include "dictation/AutoPasteController.h"
#include "platform/linux/gui/QtClipboardService.h"
#include "platform/linux/x11/X11KeystrokeSender.h"
#include "system/ClipboardManager.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PasteWindows.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"
#include "tests/support/X11TestDesktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class AutoPasteDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        if (*desktop.missing())
            GTEST_SKIP() << desktop.missing();
        keys = std::make_unique<X11KeystrokeSender>(desktop.display(), clock);
        settings->setAutoPasteEnabled(true);
        paster = std::make_unique<AutoPasteController>(*settings, clock, clipboardManager, &desktop.windows(), *keys);
    }

    void TearDown() override
    {
        paster.reset();
        for (auto& program : programs) {
            program->kill();
            program->waitForFinished(3000);
        }
        keys.reset();
    }

    QProcess& start(const QString& program, const QStringList& arguments)
    {
        programs.push_back(std::make_unique<QProcess>());
        QProcess& process = *programs.back();
        process.start(program, arguments);
        process.waitForStarted(5000);
        return process;
    }
    std::optional<SystemWindow> windowOf(const QProcess& process)
    {
        return PasteWindows::windowOf(desktop.windows(), process.processId());
    }
    bool focus(quint64 id) { return PasteWindows::focus(desktop.windows(), id); }
    static QString fileText(const QString& file) { return PasteWindows::fileText(file); }

    // An xterm that writes what it gets to file.
    std::optional<SystemWindow> startXterm(const QString& file)
    {
        return windowOf(start(QStringLiteral("xterm"), PasteWindows::readingXterm(file)));
    }

    // The Qt text window; its last printed text is in editorText.
    std::optional<SystemWindow> startEditor()
    {
        editor = &start(QStringLiteral(PARLOVOX_TEXT_WINDOW), {QStringLiteral("Paste Target")});
        QObject::connect(editor, &QProcess::readyReadStandardOutput, editor, [this] {
            while (editor->canReadLine()) {
                const QByteArray line = editor->readLine().trimmed();
                if (line == "focused")
                    editorFocused = true;
                else if (line.startsWith("text "))
                    editorText = QJsonDocument::fromJson("[" + line.mid(5) + "]").array().first().toString();
            }
        });
        return windowOf(*editor);
    }

    // Pastes text where target says; the notification's subtitle.
    QString paste(const QString& text, const PasteTarget& target)
    {
        std::optional<QString> subtitle;
        paster->copyAndPaste(text, target, [&](const QString& s) { subtitle = s; });
        waitFor([&] { return subtitle.has_value(); });
        return subtitle.value_or(QStringLiteral("(no answer)"));
    }

    // What another program reads from the clipboard as type; this thread keeps serving it meanwhile.
    QByteArray readClipboard(const QString& type)
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-o"), QStringLiteral("-t"), type});
        if (!xclip.waitForStarted(5000) || !waitFor([&] { return xclip.state() == QProcess::NotRunning; }))
            return "(xclip did not finish)";
        return xclip.readAllStandardOutput();
    }

    X11TestDesktop desktop;
    FakeClock clock;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings = temp.load();
    QtClipboardService clipboard;
    ClipboardManager clipboardManager{clipboard};
    std::unique_ptr<X11KeystrokeSender> keys;
    std::unique_ptr<AutoPasteController> paster;
    std::vector<std::unique_ptr<QProcess>> programs;
    QTemporaryDir dir;
    QProcess* editor = nullptr;
    bool editorFocused = false;
    QString editorText;
};

TEST_F(AutoPasteDesktop, ATerminalGetsTheTextThroughCtrlShiftV)
{
    const QString file = dir.filePath("xterm-read");
    const auto xterm = startXterm(file);
    ASSERT_TRUE(xterm);
    ASSERT_TRUE(focus(xterm->id));
    const auto target = paster->target();
    ASSERT_TRUE(target && target->terminal);
    EXPECT_EQ(paste(QString::fromUtf8("git commit -m \"Grüße\""), *target), "Pasted into the active window");
    EXPECT_TRUE(waitFor([&] { return fileText(file) == QString::fromUtf8("git commit -m \"Grüße\""); }))
        << fileText(file).toStdString();
}

TEST_F(AutoPasteDesktop, APlainTextWindowGetsTheTextThroughCtrlV)
{
    const auto window = startEditor();
    ASSERT_TRUE(window);
    ASSERT_TRUE(focus(window->id));
    ASSERT_TRUE(waitFor([&] { return editorFocused; }));
    const auto target = paster->target();
    ASSERT_TRUE(target && !target->terminal);
    EXPECT_EQ(paste(QString::fromUtf8("Zeile eins\nZeile zwei ✓"), *target), "Pasted into the active window");
    EXPECT_TRUE(waitFor([&] { return editorText == QString::fromUtf8("Zeile eins\nZeile zwei ✓"); }))
        << editorText.toStdString();
}

// The hot key that stopped the recording may still be held as the text
// arrives: Super+Shift with Ctrl+V would be another shortcut.
TEST_F(AutoPasteDesktop, KeysTheUserStillHoldsDoNotChangeTheShortcut)
{
    const auto window = startEditor();
    ASSERT_TRUE(window);
    ASSERT_TRUE(focus(window->id));
    ASSERT_TRUE(waitFor([&] { return editorFocused; }));
    const auto target = paster->target();
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("super+shift")}), 0);
    const QString subtitle = paste(QStringLiteral("trotzdem"), *target);
    const bool arrived = waitFor([&] { return editorText == "trotzdem"; });
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("super+shift")});
    EXPECT_EQ(subtitle, "Pasted into the active window");
    EXPECT_TRUE(arrived) << editorText.toStdString();
}

// The user moved on to another window while dictating: nothing is typed
// anywhere. A later paste into each window shows that only it arrived.
TEST_F(AutoPasteDesktop, NothingIsTypedWhenTheFocusMoved)
{
    const QString file = dir.filePath("xterm-read");
    const auto xterm = startXterm(file);
    const auto window = startEditor();
    ASSERT_TRUE(xterm && window);
    ASSERT_TRUE(focus(xterm->id));
    const auto terminalTarget = paster->target();
    ASSERT_TRUE(focus(window->id));
    ASSERT_TRUE(waitFor([&] { return editorFocused; }));
    EXPECT_EQ(paste("nicht hier", *terminalTarget), "The focus moved - text copied to clipboard, press Ctrl+V to paste");

    EXPECT_EQ(paste("Marke", *paster->target()), "Pasted into the active window");
    ASSERT_TRUE(waitFor([&] { return !editorText.isEmpty(); }));
    EXPECT_EQ(editorText, "Marke");
    ASSERT_TRUE(focus(xterm->id));
    EXPECT_EQ(paste("ls", *paster->target()), "Pasted into the active window");
    ASSERT_TRUE(waitFor([&] { return !fileText(file).isEmpty(); }));
    EXPECT_EQ(fileText(file), "ls");
}

// Another program held rich contents; a second after the paste they are back,
// every format as it was, for any program that reads them.
TEST_F(AutoPasteDesktop, TheClipboardComesBackWithItsFormatsAfterTheDelay)
{
    settings->setRestoreClipboardAfterPaste(true);
    QProcess& owner = start(QStringLiteral(PARLOVOX_CLIPBOARD_OWNER),
                            {"--format", "text/html", "<b>vorher</b>", "--format", "application/x-parlovox-test", "eigen",
                             "vorher"});
    QByteArray said;
    ASSERT_TRUE(waitFor([&] { return (said += owner.readAllStandardOutput()).contains("ready owns=yes"); })) << said.constData();
    const auto window = startEditor();
    ASSERT_TRUE(window);
    ASSERT_TRUE(focus(window->id));
    ASSERT_TRUE(waitFor([&] { return editorFocused; }));

    EXPECT_EQ(paste("diktiert", *paster->target()), "Pasted into the active window");
    ASSERT_TRUE(waitFor([&] { return editorText == "diktiert"; })) << editorText.toStdString();
    EXPECT_EQ(readClipboard("UTF8_STRING"), "diktiert");
    clock.advance(AutoPasteController::restoreDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(readClipboard("UTF8_STRING"), "diktiert");
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(readClipboard("UTF8_STRING"), "vorher");
    EXPECT_EQ(readClipboard("text/html"), "<b>vorher</b>");
    EXPECT_EQ(readClipboard("application/x-parlovox-test"), "eigen");
}

} // namespace
