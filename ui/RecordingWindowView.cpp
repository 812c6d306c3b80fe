/*
 * Builds the recording window's single view from stacked sections and keeps them in step with
 * MenuBarController and AppSettings. User actions go straight to the controller, or to a settings
 * setter followed by a write. The refresh methods, connected to change signals, push state back
 * into the widgets, and several of them block signals or compare values first so that their own
 * updates are not fed back. Menus are refilled each time they are about to show, so their check
 * marks reflect the current state. The view also raises its minimum height as wrapping rows need
 * more room.
 */
#include "ui/RecordingWindowView.h"

#include "dictation/MenuBarController.h"
#include "settings/AppSettings.h"
#include "settings/InProcessNotificationCenter.h"
#include "settings/QuickActionOperations.h"
#include "system/ClipboardManager.h"
#include "system/NotificationManager.h"
#include "ui/FlowLayout.h"
#include "ui/LevelMeter.h"
#include "ui/QuickActionsPanel.h"
#include "ui/StatusDot.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// This is the same color as LevelMeter's lowest bars; it is used for the sparkles and waveform
// icons.
const QColor orange = QColor::fromRgbF(1.0f, 0.478f, 0.0f);

// Maps each improvement type to a symbol name for the IMPROVE menu; the trailing empty string
// covers values outside the four cases.
QString improvementIcon(TextImprovementType type)
{
    switch (type) {
    case TextImprovementType::spellcheck:
        return QStringLiteral("abc");
    case TextImprovementType::grammar:
        return QStringLiteral("text.quote");
    case TextImprovementType::clarity:
        return QStringLiteral("lightbulb");
    case TextImprovementType::professional:
        return QStringLiteral("briefcase");
    }
    return {};
}

// Makes a flat tool button that opens its own QMenu as soon as it is pressed; the menu is a child
// of the button and is deleted with it.
QToolButton* menuButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    button->setMenu(new QMenu(button));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Returns a fixed-size label showing a symbol pixmap, used as a decorative icon beside other
// widgets.
QLabel* iconLabel(const QString& symbol, int size, QWidget* parent, const QColor& color = QColor(255, 255, 255, 200))
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::pixmap(symbol, size, color));
    label->setFixedSize(size, size);
    return label;
}

// Adds one checkable item per enumeration case, the current one checked.
template <typename E, typename Choose>
void addChoices(QMenu* menu, E current, Choose choose)
{
    for (const auto& c : allCases<E>()) {
        QAction* action = menu->addAction(QString::fromUtf8(c.display));
        action->setCheckable(true);
        action->setChecked(c.value == current);
        // The value is copied into the lambda, along with choose, so each action carries its own
        // value independently of the loop.
        const E value = c.value;
        QObject::connect(action, &QAction::triggered, menu, [choose, value] { choose(value); });
    }
}

// Combines the shared window style with this view's own rules; a single arg call fills %1 with the
// card background and %2 with the accent.
QString viewStyleSheet()
{
    return Theme::windowStyleSheet()
        + QStringLiteral(
              "QToolButton { color: white; border: none; border-radius: 6px; padding: 3px 6px; }"
              "QToolButton:hover { background: rgba(255,255,255,22); }"
              "QToolButton::menu-indicator { image: none; width: 0px; }"
              "#card { background: %1; border: 1px solid rgba(255,255,255,22); border-radius: 10px; }"
              "#sectionTitle { font-weight: bold; font-size: 8pt; letter-spacing: 1.5px; color: rgba(255,255,255,128); }"
              "QPushButton#mode-code, QPushButton#mode-communication { border-radius: 10px; padding: 4px 14px; }"
              "QPushButton#recordButton { font-weight: bold; letter-spacing: 1px; border: none; padding: 5px 14px; }"
              "QPlainTextEdit#transcriptEditor, QPlainTextEdit#liveText { background: transparent; border: none;"
              " font-size: 11pt; selection-background-color: %2; }"
              "QProgressBar { background: rgba(255,255,255,25); border: none; border-radius: 3px; }"
              "QProgressBar::chunk { background: %2; border-radius: 3px; }"
              "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,45); border-radius: 2px; }"
              "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
              "QSlider::handle:horizontal { background: white; width: 10px; height: 10px; margin: -3px 0; border-radius: 5px; }"
              "QMenu { background: #2a2a33; color: white; border: 1px solid rgba(255,255,255,45); border-radius: 6px; padding: 4px; }"
              "QMenu::item { padding: 4px 18px 4px 8px; border-radius: 4px; }"
              "QMenu::item:selected { background: %2; }"
              "QMenu::item:disabled { color: rgba(255,255,255,90); }"
              "QMenu::separator { height: 1px; background: rgba(255,255,255,35); margin: 4px 6px; }"
              "QToolTip { color: white; background: #2a2a33; border: 1px solid rgba(255,255,255,45); }")
              .arg(Theme::cardBackground, Theme::accent);
}

} // namespace

// Sections are added from top to bottom; only the transcript area gets stretch 1, so any extra
// height goes to the text.
RecordingWindowView::RecordingWindowView(const Services& services, QWidget* parent)
    : QWidget(parent)
    , controller_(services.controller)
    , settings_(services.settings)
    , notifications_(services.notifications)
    , clipboard_(services.clipboard)
    , notifier_(services.notifier)
{
    setObjectName(QStringLiteral("recordingWindowView"));
    setStyleSheet(viewStyleSheet());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(buildHeader());
    layout->addWidget(buildModeChips());
    quickActions_ = new QuickActionsPanel(settings_, this);
    // Using a quick action is handled here, where the clipboard and notifier are available; the
    // panel only emits actionUsed.
    connect(quickActions_, &QuickActionsPanel::actionUsed, this, &RecordingWindowView::useQuickAction);
    layout->addWidget(quickActions_);
    layout->addWidget(buildSettingsRow());
    layout->addWidget(buildTranscriptArea(), 1);
    layout->addWidget(buildActionRow());
    layout->addWidget(buildVoiceInterface());

    // A change in recording state also refreshes the transcript, because refreshRecordingState
    // ends by calling refreshTranscript.
    connect(&controller_, &MenuBarController::isRecordingChanged, this, &RecordingWindowView::refreshRecordingState);
    connect(&controller_, &MenuBarController::transcriptionTextChanged, this, &RecordingWindowView::refreshTranscript);
    connect(&controller_, &MenuBarController::liveTextChanged, this, &RecordingWindowView::refreshTranscript);
    connect(&controller_, &MenuBarController::isImprovingChanged, this, &RecordingWindowView::refreshTranscript);
    connect(&controller_, &MenuBarController::microphoneNameChanged, this, &RecordingWindowView::refreshSettings);
    // The level is read from the controller on each change, and LevelMeter skips the repaint when
    // the value is equal.
    connect(&controller_, &MenuBarController::audioLevelChanged, this,
            [this] { levelMeter_->setLevel(controller_.audioLevel()); });
    // All six setting signals share refreshSettings, which rereads every displayed setting rather
    // than only the one that changed.
    for (auto signal : {&AppSettings::windowTransparencyChanged, &AppSettings::selectedModeChanged,
                        &AppSettings::selectedLanguageChanged, &AppSettings::translateModeEnabledChanged,
                        &AppSettings::translateSourceLanguageChanged, &AppSettings::translateTargetLanguageChanged})
        connect(&settings_, signal, this, &RecordingWindowView::refreshSettings);
    connect(&settings_, &AppSettings::wakeWordEnabledChanged, this, &RecordingWindowView::refreshVoiceInterface);
    connect(&settings_, &AppSettings::wakeWordChanged, this, &RecordingWindowView::refreshVoiceInterface);

    // These calls do the initial fill, because the signals report only later changes.
    refreshSettings();
    refreshRecordingState();
    refreshVoiceInterface();
}

QWidget* RecordingWindowView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    statusDot_ = new StatusDot(header);
    row->addWidget(statusDot_);
    statusWord_ = new QLabel(header);
    statusWord_->setObjectName(QStringLiteral("statusWord"));
    row->addWidget(statusWord_);
    row->addStretch();

    row->addWidget(iconLabel(QStringLiteral("eye"), 14, header, QColor(255, 255, 255, 150)));
    transparencySlider_ = new QSlider(Qt::Horizontal, header);
    transparencySlider_->setObjectName(QStringLiteral("transparencySlider"));
    // The range is 10 to 100 percent, so a transparency set from this slider stays between 0.1 and
    // 1.0.
    transparencySlider_->setRange(10, 100);
    transparencySlider_->setFixedWidth(50);
    transparencySlider_->setToolTip(QStringLiteral("Transparenz"));
    // Sets the value in memory and persists it under windowTransparency. refreshSettings blocks
    // this signal when it moves the slider, so loading a value does not write it back.
    connect(transparencySlider_, &QSlider::valueChanged, this, [this](int percent) {
        const double value = percent / 100.0;
        settings_.setWindowTransparency(value);
        settings_.write(QStringLiteral("windowTransparency"), value);
    });
    row->addWidget(transparencySlider_);

    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), QColor(255, 255, 255, 170)));
    close->setIconSize(QSize(12, 12));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    // Closing only emits hideApplicationRequested; the hiding itself is left to whatever connects
    // to that signal.
    connect(close, &QToolButton::clicked, this, &RecordingWindowView::hideApplicationRequested);
    row->addWidget(close);
    return header;
}

QWidget* RecordingWindowView::buildModeChips()
{
    auto* chips = new QWidget(this);
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Each chip's object name is mode- plus the mode's raw value, which the style sheet's
    // mode-code and mode-communication rules match.
    const auto chip = [&](TranscriptionMode mode, const char* icon) {
        auto* button = new QPushButton(SymbolIcons::icon(QString::fromLatin1(icon)), displayName(mode), chips);
        button->setObjectName(QStringLiteral("mode-") + rawValue(mode));
        button->setIconSize(QSize(14, 14));
        button->setCheckable(true);
        // Auto-exclusive buttons in the same parent act as a radio group, so checking one unchecks
        // the other.
        button->setAutoExclusive(true);
        button->setCursor(Qt::PointingHandCursor);
        // The handler uses clicked rather than toggled, so the checks set by refreshSettings never
        // write the setting back.
        connect(button, &QPushButton::clicked, this, [this, mode] {
            settings_.setSelectedMode(mode);
            settings_.write(QStringLiteral("selectedMode"), rawValue(mode));
        });
        row->addWidget(button);
        return button;
    };
    codeChip_ = chip(TranscriptionMode::code, "terminal");
    commChip_ = chip(TranscriptionMode::communication, "text.bubble.fill");
    row->addStretch();
    return chips;
}

QWidget* RecordingWindowView::buildSettingsRow()
{
    // The menus wrap onto a second row when the window is narrow.
    auto* bar = new QWidget(this);
    auto* flow = new FlowLayout(bar, 4);
    languageMenu_ = menuButton(QStringLiteral("languageMenu"), bar);
    languageMenu_->setIcon(SymbolIcons::icon(QStringLiteral("globe")));
    microphoneMenu_ = menuButton(QStringLiteral("microphoneMenu"), bar);
    microphoneMenu_->setIcon(SymbolIcons::icon(QStringLiteral("mic.fill")));
    optionsMenu_ = menuButton(QStringLiteral("optionsMenu"), bar);
    optionsMenu_->setIcon(SymbolIcons::icon(QStringLiteral("slider.horizontal.3")));
    optionsMenu_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    optionsMenu_->setToolTip(QStringLiteral("Optionen"));
    translateButton_ = new QPushButton(QStringLiteral("Translate"), bar);
    translateButton_->setObjectName(QStringLiteral("translateButton"));
    translateButton_->setCheckable(true);
    translateButton_->setCursor(Qt::PointingHandCursor);
    translateButton_->setStyleSheet(QStringLiteral("padding: 3px 8px;"));
    connect(translateButton_, &QPushButton::clicked, this, [this] {
        settings_.setTranslateModeEnabled(!settings_.translateModeEnabled());
        settings_.saveTranslateSettings();
    });
    sourceMenu_ = menuButton(QStringLiteral("translateSourceMenu"), bar);
    translateArrow_ = new QLabel(bar);
    translateArrow_->setPixmap(SymbolIcons::pixmap(QStringLiteral("arrow.right"), 12, QColor(255, 255, 255, 150)));
    translateArrow_->setAlignment(Qt::AlignCenter);
    targetMenu_ = menuButton(QStringLiteral("translateTargetMenu"), bar);
    // All seven widgets take the translate button's natural height, so items with and without
    // icons line up across wrapped rows.
    const int rowHeight = translateButton_->sizeHint().height();
    for (QWidget* w : {static_cast<QWidget*>(languageMenu_), static_cast<QWidget*>(microphoneMenu_),
                       static_cast<QWidget*>(optionsMenu_), static_cast<QWidget*>(translateButton_),
                       static_cast<QWidget*>(sourceMenu_), static_cast<QWidget*>(translateArrow_),
                       static_cast<QWidget*>(targetMenu_)}) {
        w->setFixedHeight(rowHeight);
        flow->addWidget(w);
    }

    // Each menu is refilled right before it opens, so its checks and entries match the current
    // settings and devices; source and target share one fill that rebuilds both menus.
    connect(languageMenu_->menu(), &QMenu::aboutToShow, this, &RecordingWindowView::fillLanguageMenu);
    connect(microphoneMenu_->menu(), &QMenu::aboutToShow, this, &RecordingWindowView::fillMicrophoneMenu);
    connect(optionsMenu_->menu(), &QMenu::aboutToShow, this, &RecordingWindowView::fillOptionsMenu);
    connect(sourceMenu_->menu(), &QMenu::aboutToShow, this, &RecordingWindowView::fillTranslateMenus);
    connect(targetMenu_->menu(), &QMenu::aboutToShow, this, &RecordingWindowView::fillTranslateMenus);
    fillLanguageMenu();
    fillMicrophoneMenu();
    fillOptionsMenu();
    fillTranslateMenus();
    return bar;
}

// Clears and rebuilds the language choices; choosing one updates the setting and persists its raw
// value under selectedLanguage.
void RecordingWindowView::fillLanguageMenu()
{
    QMenu* menu = languageMenu_->menu();
    menu->clear();
    addChoices(menu, settings_.selectedLanguage(), [this](TranscriptionLanguage value) {
        settings_.setSelectedLanguage(value);
        settings_.write(QStringLiteral("selectedLanguage"), rawValue(value));
    });
}

void RecordingWindowView::fillMicrophoneMenu()
{
    QMenu* menu = microphoneMenu_->menu();
    menu->clear();
    // The selected device is matched by id; selected is tested first, so nothing is checked when
    // no device is selected.
    const auto selected = controller_.selectedMicrophone();
    for (const AudioDeviceInfo& device : controller_.availableMicrophones()) {
        // Doubling & keeps device names from turning into keyboard accelerators.
        QAction* action = menu->addAction(QString(device.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setCheckable(true);
        action->setChecked(selected && selected->id == device.id);
        // Devices cannot be switched during a recording; refreshRecordingState updates these items
        // when recording starts or stops, even while the menu is open.
        action->setEnabled(!controller_.isRecording());
        // The device is copied into the lambda, so the action still selects the same device if the
        // list changes before it is triggered.
        connect(action, &QAction::triggered, this, [this, device] { controller_.selectMicrophone(device); });
    }
}

void RecordingWindowView::fillOptionsMenu()
{
    QMenu* menu = optionsMenu_->menu();
    menu->clear();
    // The dialect option appears only for Swiss German; because the menu is rebuilt on every open,
    // it follows a language change the next time the menu opens.
    if (settings_.selectedLanguage() == TranscriptionLanguage::swissGerman) {
        QAction* dialect = menu->addAction(QStringLiteral("Dialekt beibehalten"));
        dialect->setCheckable(true);
        dialect->setChecked(settings_.preserveDialect());
        connect(dialect, &QAction::triggered, this, [this](bool on) {
            settings_.setPreserveDialect(on);
            settings_.write(QStringLiteral("preserveDialect"), on);
        });
    }
    QAction* autoImprove = menu->addAction(QStringLiteral("Auto-improve"));
    autoImprove->setCheckable(true);
    autoImprove->setChecked(settings_.autoImproveEnabled());
    connect(autoImprove, &QAction::triggered, this, [this](bool on) {
        settings_.setAutoImproveEnabled(on);
        settings_.write(QStringLiteral("autoImproveEnabled"), on);
    });
    // Type choices appear only while auto-improve is on; toggling auto-improve changes the menu
    // the next time it opens.
    if (settings_.autoImproveEnabled()) {
        // A menu item shows either its icon or its check mark: here the check
        // mark tells which type is in use (the IMPROVE menu shows the icons).
        menu->addSeparator();
        addChoices(menu, settings_.autoImproveType(), [this](TextImprovementType value) {
            settings_.setAutoImproveType(value);
            settings_.write(QStringLiteral("autoImproveType"), rawValue(value));
        });
    }
}

// Rebuilds both translate menus; opening either menu runs this, so the other menu is refreshed as
// well.
void RecordingWindowView::fillTranslateMenus()
{
    QMenu* source = sourceMenu_->menu();
    source->clear();
    addChoices(source, settings_.translateSourceLanguage(), [this](TranslateSourceLanguage value) {
        settings_.setTranslateSourceLanguage(value);
        settings_.saveTranslateSettings();
    });
    QMenu* target = targetMenu_->menu();
    target->clear();
    addChoices(target, settings_.translateTargetLanguage(), [this](TranslateTargetLanguage value) {
        settings_.setTranslateTargetLanguage(value);
        settings_.saveTranslateSettings();
    });
}

QWidget* RecordingWindowView::buildTranscriptArea()
{
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("card"));
    // A plain QWidget needs this attribute to paint the #card background and border from the style
    // sheet.
    card->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(8);

    auto* textArea = new QWidget(card);
    auto* grid = new QGridLayout(textArea);
    grid->setContentsMargins(0, 0, 0, 0);
    // The stack shows the editable transcript when idle and the read-only live text while
    // recording; refreshTranscript switches between them.
    transcriptStack_ = new QStackedWidget(textArea);
    transcriptStack_->setMinimumHeight(56);
    transcriptEditor_ = new QPlainTextEdit(transcriptStack_);
    transcriptEditor_->setObjectName(QStringLiteral("transcriptEditor"));
    // Only real differences are forwarded, so the controller's own text coming back into the
    // editor does not cause another write.
    connect(transcriptEditor_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = transcriptEditor_->toPlainText();
        if (text != controller_.transcriptionText())
            controller_.setTranscriptionText(text);
    });
    liveView_ = new QPlainTextEdit(transcriptStack_);
    liveView_->setObjectName(QStringLiteral("liveText"));
    liveView_->setReadOnly(true);
    liveView_->setFocusPolicy(Qt::NoFocus);
    transcriptStack_->addWidget(transcriptEditor_);
    transcriptStack_->addWidget(liveView_);
    grid->addWidget(transcriptStack_, 0, 0);

    hint_ = new QWidget(textArea);
    hint_->setObjectName(QStringLiteral("speakOrTypeHint"));
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hintRow = new QHBoxLayout(hint_);
    hintRow->setSpacing(6);
    hintRow->addStretch();
    hintRow->addWidget(iconLabel(QStringLiteral("mic.fill"), 14, hint_, QColor(255, 255, 255, 90)));
    auto* hintText = new QLabel(QStringLiteral("SPEAK OR TYPE"), hint_);
    hintText->setObjectName(QStringLiteral("hintText"));
    hintText->setStyleSheet(QStringLiteral("color: rgba(255,255,255,90); font-weight: bold; letter-spacing: 1.5px;"));
    hintRow->addWidget(hintText);
    hintRow->addStretch();
    // The hint shares the stack's grid cell, so it is drawn over the text area; its mouse
    // transparency lets clicks reach the editor beneath it.
    grid->addWidget(hint_, 0, 0);
    column->addWidget(textArea, 1);

    levelMeter_ = new LevelMeter(card);
    column->addWidget(levelMeter_);
    return card;
}

QWidget* RecordingWindowView::buildActionRow()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    recordButton_ = new QPushButton(bar);
    recordButton_->setObjectName(QStringLiteral("recordButton"));
    recordButton_->setMinimumWidth(72);
    recordButton_->setCursor(Qt::PointingHandCursor);
    connect(recordButton_, &QPushButton::clicked, this, &RecordingWindowView::toggleRecording);
    row->addWidget(recordButton_);

    // Ctrl+R starts only while idle, Ctrl+S stops only while recording.
    startShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(startShortcut_, &QShortcut::activated, this, [this] {
        if (!controller_.isRecording())
            controller_.startRecording(RecordingTrigger::userInitiated);
    });
    stopShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(stopShortcut_, &QShortcut::activated, this, [this] {
        if (controller_.isRecording())
            controller_.stopRecording();
    });

    copyButton_ = new QPushButton(SymbolIcons::icon(QStringLiteral("doc.on.doc")), QStringLiteral("Copy"), bar);
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    copyButton_->setCursor(Qt::PointingHandCursor);
    connect(copyButton_, &QPushButton::clicked, this, [this] { controller_.copyToClipboard(); });
    row->addWidget(copyButton_);

    improveButton_ = menuButton(QStringLiteral("improveButton"), bar);
    improveButton_->setText(QStringLiteral("IMPROVE"));
    improveButton_->setIcon(SymbolIcons::icon(QStringLiteral("sparkles"), orange));
    improveButton_->setToolTip(QStringLiteral("Improve text with AI"));
    improveButton_->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; color: %1; }").arg(Theme::orange));
    // Adds one action per improvement type, each with its symbol and display name, and each calls
    // improveText with that type.
    for (const auto& c : allCases<TextImprovementType>()) {
        const TextImprovementType type = c.value;
        QAction* action = improveButton_->menu()->addAction(SymbolIcons::icon(improvementIcon(type)), displayName(type));
        connect(action, &QAction::triggered, this, [this, type] { controller_.improveText(type); });
    }
    row->addWidget(improveButton_);
    improveProgress_ = new QProgressBar(bar);
    improveProgress_->setObjectName(QStringLiteral("improveProgress"));
    // A range of 0 to 0 turns the bar into a busy indicator with no percentage; it is shown while
    // an improvement runs.
    improveProgress_->setRange(0, 0);
    improveProgress_->setTextVisible(false);
    improveProgress_->setFixedSize(48, 6);
    improveProgress_->setToolTip(QStringLiteral("Improve text with AI"));
    row->addWidget(improveProgress_);

    clearButton_ = new QPushButton(SymbolIcons::icon(QStringLiteral("trash")), QStringLiteral("Clear"), bar);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    clearButton_->setCursor(Qt::PointingHandCursor);
    // Clearing sets the controller's text, not the editor's; the editor follows when
    // refreshTranscript runs.
    connect(clearButton_, &QPushButton::clicked, this, [this] { controller_.setTranscriptionText(QString()); });
    row->addWidget(clearButton_);
    row->addStretch();
    return bar;
}

QWidget* RecordingWindowView::buildVoiceInterface()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("VOICE INTERFACE"), section);
    title->setObjectName(QStringLiteral("sectionTitle"));
    header->addWidget(title);
    header->addStretch();
    voiceSwitch_ = new ToggleSwitch(section);
    voiceSwitch_->setObjectName(QStringLiteral("voiceInterfaceSwitch"));
    // The shell switches the wake word; the switch only asks for it and then
    // shows whatever the setting says.
    connect(voiceSwitch_, &ToggleSwitch::clicked, this,
            [this] { notifications_.post(QString::fromLatin1(InProcessNotificationCenter::toggleWakeWordListening)); });
    header->addWidget(voiceSwitch_);
    column->addLayout(header);

    auto* card = new QWidget(section);
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    voiceIcon_ = new QLabel(card);
    voiceIcon_->setObjectName(QStringLiteral("voiceIcon"));
    voiceIcon_->setFixedSize(20, 20);
    row->addWidget(voiceIcon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    voiceTitle_ = new QLabel(card);
    voiceTitle_->setObjectName(QStringLiteral("voiceTitle"));
    voiceSubtitle_ = new QLabel(card);
    voiceSubtitle_->setObjectName(QStringLiteral("voiceSubtitle"));
    voiceSubtitle_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140); font-size: 8pt;"));
    texts->addWidget(voiceTitle_);
    texts->addWidget(voiceSubtitle_);
    // Stretch 1 lets the title and subtitle take the rest of the row beside the 20-pixel icon.
    row->addLayout(texts, 1);
    column->addWidget(card);
    return section;
}

// Runs the base handling first, then refits the minimum height after layout requests, resizes and
// shows, the events after which the width or the contents may have changed; the base result is
// returned unchanged.
bool RecordingWindowView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        fitHeightToWidth();
    return handled;
}

void RecordingWindowView::fitHeightToWidth()
{
    // The wrapping rows need more height the narrower the window is; the
    // window follows the view's minimum, so nothing is squeezed on top of another.
    // Only once shown: before that the width is not the window's yet.
    if (!isVisible())
        return;
    // Example: if the settings row wraps into two rows at a narrower width, the layout's minimum
    // height for that width grows by about one row, and the view's minimum height follows. The
    // comparison leaves the minimum alone when it is already right.
    const int needed = layout()->totalMinimumHeightForWidth(width());
    if (needed != minimumHeight())
        setMinimumHeight(needed);
}

// Starts or stops depending on the controller's current state; the widgets follow through
// isRecordingChanged.
void RecordingWindowView::toggleRecording()
{
    if (controller_.isRecording())
        controller_.stopRecording();
    else
        controller_.startRecording(RecordingTrigger::userInitiated);
}

// Copies text built from the action and the current transcript to the clipboard, then announces it
// with a notification; the transcript itself is left unchanged.
void RecordingWindowView::useQuickAction(const QuickAction& action)
{
    clipboard_.copy(QuickActionOperations::clipboardText(action, controller_.transcriptionText()));
    notifier_.showNotification(QuickActionOperations::copiedMessage(action));
}

// Sets the status, button and shortcut states from the recording flag: READY with an accent REC
// button when idle, and red LISTENING with STOP while recording.
void RecordingWindowView::refreshRecordingState()
{
    const bool recording = controller_.isRecording();
    statusDot_->setRecording(recording);
    statusWord_->setText(recording ? QStringLiteral("LISTENING") : QStringLiteral("READY"));
    statusWord_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12pt; letter-spacing: 2px; color: %1;")
                                   .arg(recording ? QStringLiteral("#ff3b30") : QStringLiteral("white")));
    recordButton_->setText(recording ? QStringLiteral("STOP") : QStringLiteral("REC"));
    recordButton_->setStyleSheet(QStringLiteral("background: %1;")
                                     .arg(recording ? QStringLiteral("#e5342a") : Theme::accent));
    // Exactly one shortcut is enabled at any time, matching the recording state.
    startShortcut_->setEnabled(!recording);
    stopShortcut_->setEnabled(recording);
    // An open microphone menu follows too.
    for (QAction* action : microphoneMenu_->menu()->actions())
        action->setEnabled(!recording);
    // The stack page and the hint also depend on the recording state.
    refreshTranscript();
}

void RecordingWindowView::refreshTranscript()
{
    const bool recording = controller_.isRecording();
    const QString text = controller_.transcriptionText();
    transcriptStack_->setCurrentWidget(recording ? liveView_ : transcriptEditor_);
    // Comparing first keeps the scroll position when the live text is unchanged; new text scrolls
    // to the end so the latest words stay visible.
    if (liveView_->toPlainText() != controller_.liveText()) {
        liveView_->setPlainText(controller_.liveText());
        liveView_->verticalScrollBar()->setValue(liveView_->verticalScrollBar()->maximum());
    }
    if (transcriptEditor_->toPlainText() != text) {
        // Blocks textChanged so that writing the controller's text into the editor is not reported
        // back as a user edit; the comparison above also keeps the cursor where it is when nothing
        // changed.
        const QSignalBlocker block(transcriptEditor_);
        transcriptEditor_->setPlainText(text);
    }
    const QString shown = recording ? controller_.liveText() : text;
    // The hint shows only when the visible page is empty: the live text while recording, the
    // transcript otherwise.
    hint_->setVisible(shown.isEmpty());

    const bool hasText = !text.isEmpty();
    const bool improving = controller_.isImproving();
    copyButton_->setVisible(hasText);
    // IMPROVE and its progress bar take turns while an improvement runs; with no transcript, the
    // copy, improve, progress and clear controls are all hidden.
    improveButton_->setVisible(hasText && !improving);
    improveProgress_->setVisible(hasText && improving);
    clearButton_->setVisible(hasText);
}

void RecordingWindowView::refreshSettings()
{
    {
        // Blocks valueChanged so that loading the setting into the slider does not write it back;
        // for example, 0.85 becomes lround(85.0) = 85.
        const QSignalBlocker blockSlider(transparencySlider_);
        transparencySlider_->setValue(static_cast<int>(std::lround(settings_.windowTransparency() * 100)));
    }
    // The opacity is emitted on every refresh, not only when the transparency changed.
    emit backgroundOpacityChanged(settings_.windowTransparency());

    codeChip_->setChecked(settings_.selectedMode() == TranscriptionMode::code);
    commChip_->setChecked(settings_.selectedMode() == TranscriptionMode::communication);

    languageMenu_->setText(displayName(settings_.selectedLanguage()));
    // Long device names are cut so the row keeps its shape.
    const QString name = microphoneMenu_->fontMetrics().elidedText(controller_.microphoneName(), Qt::ElideRight, 130);
    // The & characters are doubled after eliding, so the 130-pixel cut applies to the name as
    // displayed; the arrow character is appended after the cut, so it is never elided.
    microphoneMenu_->setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")) + QStringLiteral(" \u2195"));
    // The tooltip keeps the full, uncut device name.
    microphoneMenu_->setToolTip(controller_.microphoneName());

    const bool translating = settings_.translateModeEnabled();
    translateButton_->setChecked(translating);
    // The source menu, the arrow and the target menu are visible only while translate mode is on.
    sourceMenu_->setVisible(translating);
    translateArrow_->setVisible(translating);
    targetMenu_->setVisible(translating);
    // These two buttons show the languages' raw values, unlike the language menu, which uses
    // display names.
    sourceMenu_->setText(rawValue(settings_.translateSourceLanguage()));
    targetMenu_->setText(rawValue(settings_.translateTargetLanguage()));
}

// Both branches set the icon, title, title style and subtitle, so each state fully overwrites the
// other.
void RecordingWindowView::refreshVoiceInterface()
{
    const bool on = settings_.wakeWordEnabled();
    voiceSwitch_->setOn(on);
    voiceSwitch_->setToolTip(on ? QStringLiteral("Voice Interface deaktivieren")
                                : QStringLiteral("Voice Interface aktivieren (Wake-Word Listening)"));
    if (on) {
        voiceIcon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("waveform"), 20, orange));
        // The wake word is shown upper-cased inside guillemets; for example, a wake word hey
        // becomes LISTENING FOR «HEY».
        voiceTitle_->setText(QString::fromUtf8("LISTENING FOR «") + settings_.wakeWord().toUpper() + QString::fromUtf8("»"));
        voiceTitle_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11pt; color: %1;").arg(Theme::orange));
        voiceSubtitle_->setText(QStringLiteral("Sag das Wake-Word um zu starten"));
    } else {
        voiceIcon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("mic.slash.fill"), 20, QColor(255, 255, 255, 150)));
        voiceTitle_->setText(QStringLiteral("VOICE INTERFACE OFF"));
        voiceTitle_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11pt; color: rgba(255,255,255,217);"));
        voiceSubtitle_->setText(QStringLiteral("Tippen zum Aktivieren"));
    }
}
