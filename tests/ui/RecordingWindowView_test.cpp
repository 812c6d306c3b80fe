/*
 * Drives the recording window end to end through its widgets. DictationRig supplies fakes for
 * audio, the realtime and chat services, the clock, clipboard, notifications and a temporary
 * settings store. Each test finds controls by object name, clicks them or changes settings, then
 * checks widget state, the controller, the fakes and the stored keys. The view sits inside
 * DarkHost, which follows the view's opacity signal. Chip rebuilds are deferred, so tests call
 * settle() before looking at chips, and menus are read by emitting aboutToShow instead of popping
 * them up.
 */
#include "dictation/RecordingController.h"
#include "settings/AppSettings.h"
#include "settings/InProcessNotificationCenter.h"
#include "tests/support/TableTests.h"
#include "tests/support/FindNamed.h"
#include "tests/support/DictationRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "tests/support/SettleWidget.h"
#include "ui/LevelMeter.h"
#include "ui/QuickActionEditorSheet.h"
#include "ui/QuickActionsPanel.h"
#include "ui/recording/RecordingWindowView.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Stands in for the floating window: a desktop-like backdrop under the
// translucent dark background the view asks for.
class DarkHost : public QWidget {
public:
    // Zero margins let the view fill the whole host.
    DarkHost()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        resize(380, 480);
    }
    // Connected to the view's backgroundOpacityChanged, so the backdrop repaints whenever the
    // transparency setting moves.
    void setOpacity(double opacity)
    {
        opacity_ = opacity;
        update();
    }
    double opacity() const { return opacity_; }

protected:
    // The gradient is painted first so the themed background drawn over it shows how translucent
    // it is in screenshots.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient desktop(0, 0, width(), height());
        desktop.setColorAt(0, QColor(70, 110, 160));
        desktop.setColorAt(1, QColor(150, 90, 120));
        painter.fillRect(rect(), desktop);
        Theme::paintWindowBackground(painter, rect(), opacity_);
    }

private:
    // Replaced in SetUp by the stored window transparency before the host is shown.
    double opacity_ = 0.85;
};

// The audio, realtime, chat, clock, clipboard, notifications, temp, controller and settings
// members used below all come from DictationRig.
class RecordingWindowTest : public ::testing::Test, protected DictationRig {
protected:
    void SetUp() override
    {
        // The third field is true only for the built-in device, which the microphone test expects
        // to find checked as the default.
        audio.deviceList = {{"alsa_input.usb-headset", "USB Headset", false},
                            {"alsa_input.pci-analog", "Built-in Audio Analog Stereo", true}};
        // Must run before the view is built, since the view is given the controller and settings
        // by dereference.
        make();
        host = std::make_unique<DarkHost>();
        // The view takes the controller, settings, notification center and the delivery's
        // clipboard and notification managers in one bundle.
        view = new RecordingWindowView({*controller, *settings, center, controller->delivery().clipboardManager(),
                                        controller->delivery().notificationManager()});
        QObject::connect(view, &RecordingWindowView::backgroundOpacityChanged, host.get(), &DarkHost::setOpacity);
        // The starting opacity is set directly; the connection above carries only later changes.
        host->setOpacity(settings->windowTransparency());
        // addWidget reparents the view to the host, so the host's destruction deletes it.
        host->layout()->addWidget(view);
        host->show();
        // Waiting for exposure and then activation makes key clicks and focus reach the window,
        // which the shortcut test relies on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    template <typename T>
    T* find(const char* name)
    {
        return findNamed<T>(view, name);
    }

    void click(const char* name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }

    // The menu of a menu button as it would show now.
    QMenu* openMenu(const char* button)
    {
        QMenu* menu = find<QToolButton>(button)->menu();
        // Emitting aboutToShow runs whatever the view attached to it, so item texts and checked or
        // enabled states are current without a real popup.
        emit menu->aboutToShow();
        return menu;
    }

    QAction* menuItem(const char* button, const QString& text)
    {
        for (QAction* action : openMenu(button)->actions()) {
            if (action->text() == text)
                return action;
        }
        // The failure is recorded and the test keeps running; the caller gets null.
        ADD_FAILURE() << "no item " << text.toStdString() << " in " << button;
        return nullptr;
    }

    bool startByClick()
    {
        click("recordButton");
        // Clicking only begins the start. This waits until starting is over and reports true only
        // if recording actually began.
        return waitFor([&] { return !controller->isStarting(); }) && controller->isRecording();
    }

    // Feeds buffers of one level, moving the clock along with the audio.
    void feed(int buffers, float sample)
    {
        for (int i = 0; i < buffers; ++i) {
            audio.deliver(sample);
            // Each buffer counts as 42 ms of audio, so the fake clock keeps pace with what was
            // fed.
            clock.advance(42ms);
            QCoreApplication::processEvents();
        }
    }

    void sendDelta(const QString& delta)
    {
        // A transcription delta event for item item_1, shaped as the realtime service sends it.
        realtime.sendEvent({{"type", "conversation.item.input_audio_transcription.delta"},
                            {"item_id", "item_1"},
                            {"delta", delta}});
    }

    // Runs what the window deferred (chip rebuilds delete the old chips later).
    static void settle()
    {
        // processEvents does not run DeferredDelete here, so without this line the replaced chips
        // would still turn up in findChildren.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QList<QWidget*> chips() const
    {
        QList<QWidget*> result;
        // findChildren searches recursively, so chips nested inside the panel's layout widgets are
        // found too.
        for (QWidget* chip : view->quickActionsPanel()->findChildren<QWidget*>("quickActionChip"))
            result.append(chip);
        return result;
    }

    QWidget* chipNamed(const QString& name) const
    {
        for (QWidget* chip : chips()) {
            auto* use = chip->findChild<QPushButton*>("useQuickAction");
            // Button texts double each ampersand so Qt shows no accelerator. Undoing that gives
            // back the stored name, e.g. "Commit && Push" becomes "Commit & Push".
            if (use && use->text().replace("&&", "&") == name)
                return chip;
        }
        return nullptr;
    }

    // isVisible is true only when the widget and every ancestor are shown, so this reflects what
    // the user sees.
    bool visible(const char* name) { return find<QWidget>(name)->isVisible(); }

    InProcessNotificationCenter center;
    std::unique_ptr<DarkHost> host;  // goes away before the controller it shows
    // Owned by the host once added to its layout.
    RecordingWindowView* view = nullptr;
};

TEST_F(RecordingWindowTest, RecordButtonRecordsLiveTextAndDeliversTheTranscript)
{
    // The text the fake realtime service reports as the final transcript.
    realtime.script.transcript = QStringLiteral("Hallo Welt, wie geht es?");
    auto* record = find<QPushButton>("recordButton");
    EXPECT_EQ(record->text(), "REC");
    EXPECT_EQ(find<QLabel>("statusWord")->text(), "READY");

    ASSERT_TRUE(startByClick());
    EXPECT_EQ(record->text(), "STOP");
    EXPECT_EQ(find<QLabel>("statusWord")->text(), "LISTENING");
    EXPECT_EQ(realtime.connections().size(), 1);
    // One session, one connection and one audio start.
    EXPECT_EQ(audio.startCount, 1);

    feed(10, 0.3f);
    EXPECT_GT(find<LevelMeter>("levelMeter")->level(), 0.0f);
    auto* live = find<QPlainTextEdit>("liveText");
    EXPECT_TRUE(live->isVisible());
    EXPECT_TRUE(visible("speakOrTypeHint"));
    sendDelta("Hallo Welt,");
    ASSERT_TRUE(waitFor([&] { return live->toPlainText() == "Hallo Welt,"; }));
    // The hint hides as soon as live text is present.
    EXPECT_FALSE(visible("speakOrTypeHint"));

    clock.advance(1s);
    QSignalSpy finished(&controller->delivery(), &TranscriptDelivery::transcriptionFinished);
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }));
    // The first argument of the first emission is expected true for this scripted run.
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(record->text(), "REC");
    auto* editor = find<QPlainTextEdit>("transcriptEditor");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->toPlainText(), "Hallo Welt, wie geht es?");
    // The delivered transcript also went to the clipboard.
    EXPECT_EQ(clipboard.history.last(), "Hallo Welt, wie geht es?");
    EXPECT_TRUE(visible("copyButton"));
}

TEST_F(RecordingWindowTest, ShortcutsActOnlyInTheirState)
{
    // Typed where the user's focus is: the transcript field does not swallow them.
    find<QPlainTextEdit>("transcriptEditor")->setFocus();
    // Keys go to whatever has focus, falling back to the host when nothing does.
    const auto ctrl = [&](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : host.get(), key, Qt::ControlModifier);
    };
    {
        // Each LogCapture sees only the log lines written while it exists, so every block checks
        // just its own key press.
        LogCapture log;
        ctrl(Qt::Key_S);
        QCoreApplication::processEvents();
        EXPECT_FALSE(log.contains("STOP RECORDING REQUESTED")) << "Ctrl+S while idle";
    }
    ctrl(Qt::Key_R);
    ASSERT_TRUE(waitFor([&] { return !controller->isStarting(); }));
    ASSERT_TRUE(controller->isRecording());
    {
        LogCapture log;
        ctrl(Qt::Key_R);
        QCoreApplication::processEvents();
        EXPECT_FALSE(log.contains("START RECORDING REQUESTED")) << "Ctrl+R while recording";
    }
    EXPECT_TRUE(controller->isRecording());
    // Still one connection, so the second Ctrl+R started no new session.
    EXPECT_EQ(realtime.connections().size(), 1);

    ctrl(Qt::Key_S);
    ASSERT_TRUE(waitFor([&] { return !controller->isRecording(); }));
    EXPECT_EQ(find<QPushButton>("recordButton")->text(), "REC");
}

TEST_F(RecordingWindowTest, TranscriptControlsOnlyWithText)
{
    // With an empty transcript the copy, improve and clear controls stay hidden and the hint
    // shows.
    for (const char* name : {"copyButton", "improveButton", "clearButton"})
        EXPECT_FALSE(visible(name)) << name;
    EXPECT_TRUE(visible("speakOrTypeHint"));
    EXPECT_EQ(find<QLabel>("hintText")->text(), "SPEAK OR TYPE");

    // Typing is editing the transcript itself.
    auto* editor = find<QPlainTextEdit>("transcriptEditor");
    editor->setFocus();
    QTest::keyClicks(editor, "Hallo");
    // Keys typed in the editor write straight into the delivery's transcription text, which
    // reveals the controls.
    EXPECT_EQ(controller->delivery().transcriptionText(), "Hallo");
    for (const char* name : {"copyButton", "improveButton", "clearButton"})
        EXPECT_TRUE(visible(name)) << name;
    EXPECT_FALSE(visible("speakOrTypeHint"));
    // Four improve items, matching the four improvement types the options menu lists.
    EXPECT_EQ(find<QToolButton>("improveButton")->menu()->actions().size(), 4);

    click("copyButton");
    // Exactly one clipboard entry: copy added the transcript and nothing had been copied before.
    EXPECT_EQ(clipboard.history, QStringList{"Hallo"});

    click("clearButton");
    EXPECT_EQ(controller->delivery().transcriptionText(), "");
    EXPECT_EQ(editor->toPlainText(), "");
    for (const char* name : {"copyButton", "improveButton", "clearButton"})
        EXPECT_FALSE(visible(name)) << name;
    EXPECT_TRUE(visible("speakOrTypeHint"));
}

TEST_F(RecordingWindowTest, ImproveMenuShowsProgressThenTheImprovedText)
{
    // One queued 200 response whose chat body carries the improved text.
    chat.enqueue({200, FakeChatServer::chatBody("Hallo, Welt."), 300});
    controller->delivery().setTranscriptionText("hallo welt");
    QAction* clarity = nullptr;
    for (QAction* action : find<QToolButton>("improveButton")->menu()->actions()) {
        if (action->text() == "Klarheit")
            clarity = action;
    }
    ASSERT_NE(clarity, nullptr);
    clarity->trigger();
    // Improving starts at once on trigger, and the progress indicator takes the improve button's
    // place until the reply arrives.
    EXPECT_TRUE(controller->delivery().isImproving());
    EXPECT_FALSE(visible("improveButton"));
    EXPECT_TRUE(visible("improveProgress"));
    ASSERT_TRUE(waitFor([&] { return !controller->delivery().isImproving(); }));
    EXPECT_EQ(find<QPlainTextEdit>("transcriptEditor")->toPlainText(), "Hallo, Welt.");
    EXPECT_TRUE(visible("improveButton"));
    EXPECT_FALSE(visible("improveProgress"));
    ASSERT_EQ(chat.requests().size(), 1);
    // The single request sent the original text to be improved.
    EXPECT_TRUE(chat.requests().first().body.contains("hallo welt"));
}

TEST_F(RecordingWindowTest, MicrophoneItemsDisabledWhileRecording)
{
    // Each call reopens the menu, so the items reflect the current state.
    const auto items = [&] { return openMenu("microphoneMenu")->actions(); };
    ASSERT_EQ(items().size(), 2);
    EXPECT_TRUE(items().at(1)->isChecked());  // the default device
    for (QAction* item : items())
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();

    // Kept from before recording, to check that an already built menu is disabled as well.
    QMenu* menu = find<QToolButton>("microphoneMenu")->menu();
    ASSERT_TRUE(startByClick());
    for (QAction* item : menu->actions())  // as already open
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    for (QAction* item : items())  // and opened anew
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();

    click("recordButton");
    ASSERT_TRUE(waitFor([&] { return !controller->isRecording(); }));
    // Devices can be chosen again once recording has stopped.
    menuItem("microphoneMenu", "USB Headset")->trigger();
    EXPECT_EQ(controller->microphoneChoice().name(), "USB Headset");
    EXPECT_TRUE(find<QToolButton>("microphoneMenu")->text().startsWith("USB Headset"));
    // The choice is stored under its device id, not its display name.
    EXPECT_EQ(temp.stored("selectedMicrophoneID").toString(), "alsa_input.usb-headset");
    EXPECT_TRUE(items().at(0)->isChecked());
}

TEST_F(RecordingWindowTest, VoiceSwitchAsksTheShellAndShowsTheSetting)
{
    // Watches the notification center the view posts requests to.
    QSignalSpy posted(&center, &InProcessNotificationCenter::posted);
    auto* voiceSwitch = find<ToggleSwitch>("voiceInterfaceSwitch");
    auto* title = find<QLabel>("voiceTitle");
    EXPECT_EQ(title->text(), "VOICE INTERFACE OFF");
    EXPECT_EQ(voiceSwitch->toolTip(), "Voice Interface aktivieren (Wake-Word Listening)");

    QTest::mouseClick(voiceSwitch, Qt::LeftButton);
    ASSERT_EQ(posted.count(), 1);
    // The switch only asks for a toggle. The setting is left for the receiver of
    // toggleWakeWordListening to change.
    EXPECT_EQ(posted.first().first().toString(), "toggleWakeWordListening");
    // Nothing changes until the shell has switched the setting.
    EXPECT_FALSE(settings->wakeWordEnabled());
    EXPECT_FALSE(voiceSwitch->isOn());
    EXPECT_EQ(title->text(), "VOICE INTERFACE OFF");
    // Nothing was written to the store by the click.
    EXPECT_FALSE(temp.contains("wakeWordEnabled"));

    settings->setWakeWord("hey vorni");
    settings->setWakeWordEnabled(true);
    // Switch, title, subtitle and tooltip follow the setting. The wake word is shown upper-cased
    // inside «» and updates when the word changes.
    EXPECT_TRUE(voiceSwitch->isOn());
    EXPECT_EQ(title->text(), QString::fromUtf8("LISTENING FOR «HEY VORNI»"));
    EXPECT_EQ(find<QLabel>("voiceSubtitle")->text(), "Sag das Wake-Word um zu starten");
    EXPECT_EQ(voiceSwitch->toolTip(), "Voice Interface deaktivieren");
    settings->setWakeWord(QString::fromUtf8("grüezi mitenand"));
    EXPECT_EQ(title->text(), QString::fromUtf8("LISTENING FOR «GRÜEZI MITENAND»"));

    // A second click posts another request; the switch stays on because the setting did not
    // change.
    QTest::mouseClick(voiceSwitch, Qt::LeftButton);
    EXPECT_EQ(posted.count(), 2);
    EXPECT_TRUE(voiceSwitch->isOn());
}

TEST_F(RecordingWindowTest, UsingAQuickActionCopiesPromptAndTranscript)
{
    struct Case {
        const char* transcript;
        const char* copied;
    };
    // With and without a transcript; the expected texts match clipboardText's rule of a single
    // joining space.
    const Case cases[] = {
        {"", "Bitte commiten und pushen auf GitHub."},
        {"fix the login bug", "Bitte commiten und pushen auf GitHub. fix the login bug"},
    };
    for (const Case& c : cases) {
        controller->delivery().setTranscriptionText(QString::fromUtf8(c.transcript));
        QWidget* chip = chipNamed("Commit & Push");
        ASSERT_NE(chip, nullptr);
        // The doubled ampersand keeps Qt from treating & as a mnemonic.
        EXPECT_EQ(chip->findChild<QPushButton*>("useQuickAction")->text(), "Commit && Push") << "no accelerator";
        QTest::mouseClick(chip->findChild<QPushButton*>("useQuickAction"), Qt::LeftButton);
        EXPECT_EQ(clipboard.history.last(), QString::fromUtf8(c.copied)) << c.transcript;
        ASSERT_FALSE(notifications.posted.isEmpty());
        EXPECT_EQ(notifications.posted.last().title, "Transcription Ready");
        EXPECT_EQ(notifications.posted.last().body, "Commit & Push copied!");
    }
    // One clipboard entry per use.
    EXPECT_EQ(clipboard.history.size(), 2);
    // Using an action leaves the transcript alone.
    EXPECT_EQ(controller->delivery().transcriptionText(), "fix the login bug");
}

TEST_F(RecordingWindowTest, EditModeDeletesEditsAndAddsThroughTheSheet)
{
    QuickActionsPanel* panel = view->quickActionsPanel();
    auto* editToggle = find<QToolButton>("editQuickActions");
    EXPECT_EQ(editToggle->toolTip(), "Quick Actions bearbeiten");
    // Outside edit mode chips carry no delete or edit tool buttons.
    EXPECT_TRUE(chips().first()->findChildren<QToolButton*>().isEmpty());
    QTest::mouseClick(editToggle, Qt::LeftButton);
    // Toggling edit mode rebuilds the chips, so the old ones must be deleted before counting.
    settle();
    EXPECT_TRUE(panel->isEditing());
    EXPECT_EQ(editToggle->toolTip(), "Fertig");
    ASSERT_EQ(chips().size(), 6);

    // Chips do not fire while editing.
    QTest::mouseClick(chips().first()->findChild<QPushButton*>("useQuickAction"), Qt::LeftButton);
    // The click copies nothing because chips do not fire while editing.
    EXPECT_TRUE(clipboard.history.isEmpty());

    const QuickActionList before = settings->quickActions();
    QTest::mouseClick(chips().first()->findChild<QToolButton*>("deleteQuickAction"), Qt::LeftButton);
    // Waits until the delete has reached the settings before checking the rebuilt chips.
    ASSERT_TRUE(waitFor([&] { return settings->quickActions().size() == 5; }));
    settle();
    EXPECT_EQ(chips().size(), 5);
    // The store now holds every action but the deleted first one, in the same order.
    EXPECT_EQ(temp.load()->quickActions(), before.mid(1));

    // Editing the (new) first one keeps its place and id.
    const QuickAction second = before.at(1);
    QWidget* chip = chipNamed(second.name);
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip->findChild<QToolButton*>("editQuickAction"), Qt::LeftButton);
    // openSheet returns the sheet the panel currently shows, or null.
    QuickActionEditorSheet* sheet = panel->openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Quick Action bearbeiten");
    EXPECT_EQ(sheet->name(), second.name);
    EXPECT_EQ(sheet->prompt(), second.prompt);
    // Padded on purpose; the stored name is trimmed.
    sheet->nameField()->setText("  Umbenannt  ");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    settle();
    // Still first in the store with the same id, so editing kept its position.
    const QuickAction edited = temp.load()->quickActions().first();
    EXPECT_EQ(edited.id, second.id);
    EXPECT_EQ(edited.name, "Umbenannt");
    EXPECT_EQ(edited.prompt, second.prompt);
    EXPECT_NE(chipNamed("Umbenannt"), nullptr);

    QTest::mouseClick(find<QToolButton>("addQuickAction"), Qt::LeftButton);
    sheet = panel->openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Neue Quick Action");
    EXPECT_EQ(sheet->name(), "");
    EXPECT_EQ(sheet->prompt(), "");
    QTest::keyClicks(sheet->nameField(), "Deploy");
    QTest::keyClicks(sheet->promptEditor(), "Bitte deployen.");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    settle();
    const QuickActionList stored = temp.load()->quickActions();
    // Five after the delete plus the new one.
    ASSERT_EQ(stored.size(), 6);
    EXPECT_EQ(stored.last().name, "Deploy");
    EXPECT_EQ(stored.last().prompt, "Bitte deployen.");
    EXPECT_NE(chipNamed("Deploy"), nullptr);

    QTest::mouseClick(editToggle, Qt::LeftButton);
    settle();
    EXPECT_FALSE(panel->isEditing());
    // Leaving edit mode removes the tool buttons again.
    EXPECT_TRUE(chips().first()->findChildren<QToolButton*>().isEmpty());
}

// One control under test: what to do to it, the settings key it must write and the value expected
// there.
struct ControlCase {
    const char* name;
    std::function<void(RecordingWindowTest&)> act;
    const char* key;
    QVariant stored;
};

// Makes protected helpers public, so the table's lambdas, which receive a RecordingWindowTest&,
// can call them after a downcast.
class RecordingWindowControls : public RecordingWindowTest {
public:
    void triggerItem(const char* button, const char* text) { menuItem(button, QString::fromUtf8(text))->trigger(); }
    void clickButton(const char* name) { click(name); }
    QSlider* slider() { return find<QSlider>("transparencySlider"); }
};

TEST_F(RecordingWindowControls, EachControlWritesItsKey)
{
    using T = RecordingWindowTest;
    const auto item = [](const char* button, const char* text) {
        // The downcast holds because every case is called with *this, which is a
        // RecordingWindowControls.
        return [=](T& t) { static_cast<RecordingWindowControls&>(t).triggerItem(button, text); };
    };
    const auto button = [](const char* name) {
        return [=](T& t) { static_cast<RecordingWindowControls&>(t).clickButton(name); };
    };
    // Cases run in order and build on each other. Swiss German comes before the dialect item,
    // which only shows for that language, and auto-improve is switched on before an improvement
    // type is picked. Later cases overwrite earlier keys, hence the final checks below.
    const ControlCase cases[] = {
        {"mode Komm", button("mode-communication"), "selectedMode", "communication"},
        {"mode Code", button("mode-code"), "selectedMode", "code"},
        {"language English", item("languageMenu", "English"), "selectedLanguage", "en"},
        {"language Swiss German", item("languageMenu", "Schwiizerdütsch"), "selectedLanguage", "de-CH"},
        {"dialect off", item("optionsMenu", "Dialekt beibehalten"), "preserveDialect", false},
        {"auto-improve on", item("optionsMenu", "Auto-improve"), "autoImproveEnabled", true},
        {"improvement type", item("optionsMenu", "Klarheit"), "autoImproveType", "Klarheit"},
        {"translate on", button("translateButton"), "translateModeEnabled", true},
        {"translate source", item("translateSourceMenu", "Français"), "translateSourceLanguage", "fr"},
        {"translate target", item("translateTargetMenu", "日本語"), "translateTargetLanguage", "ja"},
        {"transparency", [](T& t) { static_cast<RecordingWindowControls&>(t).slider()->setValue(40); },
         "windowTransparency", 0.4},
    };
    for (const ControlCase& c : cases) {
        c.act(*this);
        // Compares the stored variant with the expected one and reports the case name on a
        // mismatch.
        expectSameValue(temp.stored(c.key), c.stored, c.name);
    }
    EXPECT_EQ(settings->selectedMode(), TranscriptionMode::code);
    EXPECT_EQ(settings->selectedLanguage(), TranscriptionLanguage::swissGerman);
    EXPECT_FALSE(settings->preserveDialect());
    EXPECT_EQ(settings->autoImproveType(), TextImprovementType::clarity);
    EXPECT_EQ(settings->translateTargetLanguage(), TranslateTargetLanguage::japanese);
    // The slider value 40 reaches the host as opacity 0.4 through the view's signal.
    EXPECT_DOUBLE_EQ(host->opacity(), 0.4);
    // The translate menu buttons show the language code, not the name.
    EXPECT_EQ(find<QToolButton>("translateSourceMenu")->text(), "fr");
    EXPECT_EQ(find<QToolButton>("translateTargetMenu")->text(), "ja");
}

TEST_F(RecordingWindowTest, OptionsMenuFollowsLanguageAndAutoImprove)
{
    // Separators are skipped, so only item texts are compared.
    const auto texts = [&] {
        QStringList result;
        for (QAction* action : openMenu("optionsMenu")->actions()) {
            if (!action->isSeparator())
                result.append(action->text());
        }
        return result;
    };
    // With the starting language and auto-improve off, only the auto-improve toggle is listed.
    EXPECT_EQ(texts(), QStringList{"Auto-improve"});
    settings->setSelectedLanguage(TranscriptionLanguage::swissGerman);
    settings->setAutoImproveEnabled(true);
    EXPECT_EQ(texts(), (QStringList{"Dialekt beibehalten", "Auto-improve", "Rechtschreibung", "Grammatik", "Klarheit",
                                    "Professionell"}));
    // Rechtschreibung is the checked type when no other type has been chosen.
    EXPECT_TRUE(menuItem("optionsMenu", "Rechtschreibung")->isChecked());
    EXPECT_TRUE(menuItem("languageMenu", QString::fromUtf8("Schwiizerdütsch"))->isChecked());
}

TEST_F(RecordingWindowTest, FollowsTheSettingsLive)
{
    settings->setSelectedMode(TranscriptionMode::communication);
    EXPECT_TRUE(find<QPushButton>("mode-communication")->isChecked());
    EXPECT_FALSE(find<QPushButton>("mode-code")->isChecked());

    settings->setSelectedLanguage(TranscriptionLanguage::english);
    EXPECT_EQ(find<QToolButton>("languageMenu")->text(), "English");

    EXPECT_FALSE(visible("translateSourceMenu"));
    settings->setTranslateSourceLanguage(TranslateSourceLanguage::italian);
    settings->setTranslateModeEnabled(true);
    EXPECT_TRUE(find<QPushButton>("translateButton")->isChecked());
    EXPECT_TRUE(visible("translateSourceMenu"));
    EXPECT_TRUE(visible("translateTargetMenu"));
    EXPECT_EQ(find<QToolButton>("translateSourceMenu")->text(), "it");

    settings->setWindowTransparency(0.3);
    // The slider shows transparency in percent: 0.3 becomes 30.
    EXPECT_EQ(find<QSlider>("transparencySlider")->value(), 30);
    EXPECT_DOUBLE_EQ(host->opacity(), 0.3);

    QuickActionList actions = settings->quickActions();
    actions.append(QuickAction::make("Neu von aussen", "prompt"));
    settings->setQuickActions(actions);
    settle();
    EXPECT_NE(chipNamed("Neu von aussen"), nullptr);

    // Showing the store writes nothing.
    for (const char* key : {"selectedMode", "translateModeEnabled", "windowTransparency"})
        EXPECT_FALSE(temp.contains(key)) << key;
    // selectedLanguage still holds "de" in the store although the setting was switched to English
    // above.
    EXPECT_EQ(temp.stored("selectedLanguage").toString(), "de");
}

TEST_F(RecordingWindowTest, CloseButtonAsksToHideTheApplication)
{
    QSignalSpy hide(view, &RecordingWindowView::hideApplicationRequested);
    click("closeButton");
    EXPECT_EQ(hide.count(), 1);
}

// Pictures of the window as the user sees it, at the current scale
// (the same test runs again with QT_SCALE_FACTOR=2).
TEST_F(RecordingWindowTest, Screenshots)
{
    QDir().mkpath(SCREENSHOT_DIR);
    // The file name gets @2x when the host renders at a device pixel ratio above 1.5.
    const QString suffix = host->devicePixelRatioF() > 1.5 ? QStringLiteral("@2x.png") : QStringLiteral(".png");
    const auto save = [&](const char* name) {
        // Waits until the widget has settled so the grab shows the final layout.
        ASSERT_TRUE(settleWidget(host.get())) << name;
        const QString path = QStringLiteral(SCREENSHOT_DIR "/") + QLatin1String(name) + suffix;
        EXPECT_TRUE(host->grab().save(path)) << path.toStdString();
        // The window is tall enough for every row at its width: nothing overlaps.
        EXPECT_GE(view->height(), view->layout()->totalMinimumHeightForWidth(view->width())) << name;
    };
    // The idle picture shows the voice interface listening.
    settings->setWakeWordEnabled(true);
    save("recording-window-idle");

    settings->setTranslateModeEnabled(true);
    // The scripted translation arrives in these pieces while recording.
    realtime.script.translationDeltas = {"Please fix ", "the login bug ", "in the form ", "and then run ", "the tests"};
    ASSERT_TRUE(startByClick());
    feed(6, 0.5f);
    // Waits for live text so the recording picture shows it.
    ASSERT_TRUE(waitFor([&] { return !controller->liveText().isEmpty(); }));
    save("recording-window-recording");

    click("recordButton");
    ASSERT_TRUE(waitFor([&] { return !controller->isRecording(); }));
    controller->delivery().setTranscriptionText(QStringLiteral("Bitte den Login-Fehler im Formular beheben."));
    QTest::mouseClick(find<QToolButton>("editQuickActions"), Qt::LeftButton);
    settle();
    save("recording-window-edit-mode");

    // Opens the editor for the default Code Review action.
    QTest::mouseClick(chipNamed("Code Review")->findChild<QToolButton*>("editQuickAction"), Qt::LeftButton);
    QuickActionEditorSheet* sheet = view->quickActionsPanel()->openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(settleWidget(sheet));
    EXPECT_TRUE(sheet->grab().save(QStringLiteral(SCREENSHOT_DIR "/quick-action-editor") + suffix));
    // Closes the sheet without saving.
    sheet->reject();

    // The dark menus stay readable: the options with their icons.
    settings->setSelectedLanguage(TranscriptionLanguage::swissGerman);
    settings->setAutoImproveEnabled(true);
    QMenu* options = find<QToolButton>("optionsMenu")->menu();
    // The menu is popped up for real, at a point inside the host, so it can be exposed and
    // grabbed.
    options->popup(host->mapToGlobal(QPoint(40, 200)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
    ASSERT_TRUE(settleWidget(options));
    EXPECT_TRUE(options->grab().save(QStringLiteral(SCREENSHOT_DIR "/recording-window-options-menu") + suffix));
    // Hidden so the open popup does not outlive the test.
    options->hide();
}

} // namespace
