// Pasting dictated text into the window that had the focus, over fakes: the
// desktop tests (AutoPasteDesktop_test) do the same with real windows.
#include "dictation/AutoPasteController.h"
#include "system/ClipboardManager.h"
#include "tests/support/DictationRig.h"
#include "tests/support/FakeShortcutSender.h"
#include "tests/support/FakeWindowSystem.h"
#include "tests/support/TableTests.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr quint64 editor = 0x100;
constexpr quint64 terminal = 0x200;
constexpr quint64 browser = 0x300;
constexpr quint64 ownWindow = 0x400;

const QString pasted = QStringLiteral("Pasted into the active window");
const QString focusMoved = QStringLiteral("The focus moved - text copied to clipboard, press Ctrl+V to paste");

ClipboardContents richContents()
{
    return {{{QStringLiteral("text/plain"), QByteArray("before")},
             {QStringLiteral("text/html"), QByteArray("<b>before</b>")},
             {QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)}}};
}

class AutoPaste : public ::testing::Test {
protected:
    AutoPaste()
    {
        settings->setAutoPasteEnabled(true);
        windows.add(editor, 11, QStringLiteral("Mousepad"), QStringLiteral("notes.txt"), {0, 0, 400, 300});
        windows.add(terminal, 12, QStringLiteral("XTerm"), QStringLiteral("bash"), {0, 0, 400, 300});
        windows.add(browser, 13, QStringLiteral("Firefox"), QStringLiteral("Start"), {0, 0, 400, 300});
        windows.add(ownWindow, QCoreApplication::applicationPid(), QStringLiteral("parlovox"), QStringLiteral("Parlovox"),
                    {0, 0, 400, 300});
        clipboard.current = richContents();
    }

    // The target taken while window has the focus.
    std::optional<PasteTarget> targetAt(std::optional<quint64> window)
    {
        windows.active = window;
        return paster.target();
    }
    // Pastes text and gives the notification's subtitle (nullopt while undecided).
    std::optional<QString> paste(const QString& text, const PasteTarget& target)
    {
        std::optional<QString> subtitle;
        paster.copyAndPaste(text, target, [&subtitle](const QString& s) { subtitle = s; });
        return subtitle;
    }

    TempSettings temp;
    std::unique_ptr<AppSettings> settings = temp.load();
    FakeClock clock;
    FakeClipboard clipboard;
    ClipboardManager clipboardManager{clipboard};
    FakeWindowSystem windows;
    FakeShortcutSender keys;
    AutoPasteController paster{*settings, clock, clipboardManager, &windows, keys};
};

struct WhereCase {
    const char* name;
    std::optional<quint64> focusAtStart;
    std::optional<quint64> focusAtPaste;
    const char* text;
    QStringList pressed;
    QString subtitle;
};

class AutoPasteWhere : public AutoPaste, public ::testing::WithParamInterface<WhereCase> {};

TEST_P(AutoPasteWhere, TheTextGoesOnTheClipboardAndIsPastedOnlyWhereItBelongs)
{
    const WhereCase& c = GetParam();
    const auto target = targetAt(c.focusAtStart);
    ASSERT_TRUE(target);
    windows.active = c.focusAtPaste;
    EXPECT_EQ(paste(QString::fromUtf8(c.text), *target), c.subtitle);
    EXPECT_EQ(keys.pressed, c.pressed);
    // Pasted or not, the text is on the clipboard.
    EXPECT_EQ(clipboard.text(), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoPasteWhere,
    ::testing::Values(
        WhereCase{"plainWindowGetsCtrlV", editor, editor, "Hallo Welt", {"Ctrl+V"}, pasted},
        WhereCase{"terminalGetsCtrlShiftV", terminal, terminal, "git status", {"Ctrl+Shift+V"}, pasted},
        WhereCase{"focusMovedToAnotherWindow", editor, browser, "Hallo Welt", {}, focusMoved},
        WhereCase{"focusMovedToNoWindow", terminal, std::nullopt, "ls", {}, focusMoved},
        WhereCase{"focusCameFromNoWindow", std::nullopt, editor, "Hallo", {}, focusMoved},
        // A Wayland program's window is unknown then and now: the focus is where it was.
        WhereCase{"unknownWindowThenAndNow", std::nullopt, std::nullopt, "Hallo", {"Ctrl+V"}, pasted},
        WhereCase{"parlovoxOwnWindowGetsNothing", ownWindow, ownWindow, "Hallo", {}, QString()},
        WhereCase{"lineBreakIsNotPastedIntoATerminal", terminal, terminal, "rm -rf build\nls", {},
                  "Not pasted into the terminal (line breaks or control characters) - text copied to clipboard"},
        WhereCase{"escapeIsNotPastedIntoATerminal", terminal, terminal, "echo \x1b[201~ hi", {},
                  "Not pasted into the terminal (line breaks or control characters) - text copied to clipboard"},
        WhereCase{"lineBreakIsPastedIntoAnEditor", editor, editor, "Zeile eins\nZeile zwei", {"Ctrl+V"}, pasted}),
    CaseName());

TEST_F(AutoPaste, NoTargetIsTakenWhilePastingIsOff)
{
    settings->setAutoPasteEnabled(false);
    EXPECT_FALSE(targetAt(editor));
}

TEST_F(AutoPaste, KeysWaitUntilTheClipboardOffersTheTextAndNeverGoOutWithoutIt)
{
    const auto target = targetAt(editor);
    clipboard.offering = false;
    std::optional<QString> subtitle;
    paster.copyAndPaste("erst", *target, [&](const QString& s) { subtitle = s; });
    clock.advance(500ms);
    EXPECT_TRUE(keys.pressed.isEmpty());
    clipboard.offering = true;
    clock.advance(AutoPasteController::offerPoll);
    EXPECT_EQ(keys.pressed, QStringList{"Ctrl+V"});
    EXPECT_EQ(subtitle, pasted);

    // A clipboard that never takes the text: the old contents must not be pasted.
    clipboard.offering = false;
    subtitle.reset();
    paster.copyAndPaste("zweit", *target, [&](const QString& s) { subtitle = s; });
    clock.advance(AutoPasteController::offerBound - 1ms);
    EXPECT_FALSE(subtitle);
    clock.advance(AutoPasteController::offerPoll);
    EXPECT_EQ(subtitle, "Not pasted: the clipboard did not take the text in time");
    EXPECT_EQ(keys.pressed, QStringList{"Ctrl+V"});
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(AutoPaste, AFailingKeyboardIsExplainedOnceAndTheTextStaysOnTheClipboard)
{
    keys.failure = QStringLiteral("the desktop refused keyboard access");
    const auto target = targetAt(editor);
    EXPECT_EQ(paste("eins", *target), "Not pasted (the desktop refused keyboard access) - text copied to clipboard");
    EXPECT_EQ(paste("zwei", *target), QString());
    EXPECT_EQ(clipboard.history, (QStringList{"eins", "zwei"}));
}

TEST_F(AutoPaste, ThePreviousContentsComeBackWithEveryFormatASecondAfterThePaste)
{
    settings->setRestoreClipboardAfterPaste(true);
    const auto target = targetAt(editor);
    EXPECT_EQ(paste("diktiert", *target), pasted);
    EXPECT_EQ(clipboard.text(), "diktiert");
    clock.advance(AutoPasteController::restoreDelay - 1ms);
    EXPECT_EQ(clipboard.text(), "diktiert");
    clock.advance(1ms);
    EXPECT_EQ(clipboard.current.formats, richContents().formats);
}

TEST_F(AutoPaste, NothingIsRestoredWhenNothingWasPastedOrTheUserCopiedSince)
{
    settings->setRestoreClipboardAfterPaste(true);
    windows.active = editor;
    const auto target = paster.target();
    windows.active = browser;
    EXPECT_EQ(paste("behalten", *target), focusMoved);
    clock.advance(5s);
    EXPECT_EQ(clipboard.text(), "behalten");

    // The user's own copy after a paste is theirs to keep.
    windows.active = editor;
    EXPECT_EQ(paste("eingefügt", *target), pasted);
    clipboard.setText("selbst kopiert");
    clock.advance(AutoPasteController::restoreDelay);
    EXPECT_EQ(clipboard.text(), "selbst kopiert");
    EXPECT_EQ(clipboard.contentsSet, 0);
}

// Two quick dictations: the second paste must not put the first text back,
// and the later restore brings what the user had before either.
TEST_F(AutoPaste, ASecondPasteBeforeTheRestoreKeepsTheOriginalContents)
{
    settings->setRestoreClipboardAfterPaste(true);
    const auto target = targetAt(editor);
    EXPECT_EQ(paste("eins", *target), pasted);
    clock.advance(500ms);
    EXPECT_EQ(paste("zwei", *target), pasted);
    clock.advance(500ms);
    EXPECT_EQ(clipboard.text(), "zwei");
    clock.advance(500ms);
    EXPECT_EQ(clipboard.current.formats, richContents().formats);
    EXPECT_EQ(clipboard.contentsSet, 1);
}

// The keyboard may answer late (the desktop asks the user first): a text
// delivered meanwhile waits, so the first paste still gets the first text.
TEST_F(AutoPaste, TextsArePastedOneAtATimeInOrder)
{
    keys.hold = true;
    const auto target = targetAt(editor);
    QStringList subtitles;
    paster.copyAndPaste("eins", *target, [&](const QString& s) { subtitles << "eins: " + s; });
    paster.copyAndPaste("zwei", *target, [&](const QString& s) { subtitles << "zwei: " + s; });
    EXPECT_EQ(clipboard.history, QStringList{"eins"});
    ASSERT_EQ(keys.heldCount(), 1u);
    keys.answer(true);
    EXPECT_EQ(clipboard.history, (QStringList{"eins", "zwei"}));
    keys.answer(false, "gone");
    EXPECT_EQ(subtitles, (QStringList{"eins: " + pasted, "zwei: Not pasted (gone) - text copied to clipboard"}));
}

// ---- Through the recording controller ----------------------------------------------------

class AutoPasteDictation : public ::testing::Test, protected DictationRig {
protected:
    AutoPasteDictation()
    {
        settings->setAutoPasteEnabled(true);
        windows = &desktop;
        pasteKeys = &keys;
        desktop.add(editor, 11, QStringLiteral("Mousepad"), QStringLiteral("notes.txt"), {0, 0, 400, 300});
        desktop.add(browser, 13, QStringLiteral("Firefox"), QStringLiteral("Start"), {0, 0, 400, 300});
    }

    bool dictate(std::optional<quint64> focusDuringRecording = std::nullopt)
    {
        controller->startRecording(RecordingTrigger::userInitiated);
        if (!FakeRealtimeServer::waitFor([&] { return !controller->isStarting(); }) || !controller->isRecording())
            return false;
        if (focusDuringRecording)
            desktop.active = focusDuringRecording;
        for (int i = 0; i < 10; ++i) {
            audio.deliver(0.2f);
            clock.advance(42ms);
            QCoreApplication::processEvents();
        }
        QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);
        controller->stopRecording();
        return FakeRealtimeServer::waitFor([&] { return finished.count() > 0; }) && finished.first().first().toBool();
    }
    QStringList subtitles() const
    {
        QStringList result;
        for (const NotificationRequest& request : notifications.posted)
            result << request.body + ": " + request.subtitle;
        return result;
    }

    FakeWindowSystem desktop;
    FakeShortcutSender keys;
};

// The window is the one the user was in when the recording started, not the
// one in front when the text arrives.
TEST_F(AutoPasteDictation, TheFocusAtTheStartDecides)
{
    realtime.script.transcript = QStringLiteral("Hallo Welt");
    make();
    desktop.active = editor;
    ASSERT_TRUE(dictate());
    EXPECT_EQ(keys.pressed, QStringList{"Ctrl+V"});
    EXPECT_EQ(subtitles(), QStringList{"Hallo Welt: " + pasted});

    notifications.posted.clear();
    ASSERT_TRUE(dictate(browser));
    EXPECT_EQ(keys.pressed, QStringList{"Ctrl+V"});
    EXPECT_EQ(clipboard.history, (QStringList{"Hallo Welt", "Hallo Welt"}));
    EXPECT_EQ(subtitles(), QStringList{"Hallo Welt: " + focusMoved});
}

TEST_F(AutoPasteDictation, OnlyTheImprovedTextIsPastedAndTheRestoreBringsBackWhatWasThereBefore)
{
    settings->setAutoImproveEnabled(true);
    settings->setRestoreClipboardAfterPaste(true);
    realtime.script.transcript = QStringLiteral("das ist ein tset");
    chat.enqueue({200, FakeChatServer::chatBody("Das ist ein Test."), 0, false});
    make();
    clipboard.current = richContents();
    desktop.active = editor;
    ASSERT_TRUE(dictate());
    EXPECT_EQ(clipboard.history, (QStringList{"das ist ein tset", "Das ist ein Test."}));
    EXPECT_EQ(keys.pressed, QStringList{"Ctrl+V"});
    EXPECT_EQ(subtitles(), (QStringList{"das ist ein tset: Text copied to clipboard - Press Ctrl+V to paste",
                                        "Auto-improved and copied!: " + pasted}));
    clock.advance(AutoPasteController::restoreDelay);
    EXPECT_EQ(clipboard.current.formats, richContents().formats);
}

} // namespace
