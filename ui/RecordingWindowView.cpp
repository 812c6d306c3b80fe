#include "ui/RecordingWindowView.h"

#include "dictation/MenuBarController.h"
#include "settings/AppSettings.h"
#include "settings/InProcessNotificationCenter.h"
#include "settings/QuickActionOperations.h"
#include "system/ClipboardManager.h"
#include "system/NotificationManager.h"
#include "ui/LevelMeter.h"
#include "ui/QuickActionsPanel.h"
#include "ui/StatusDot.h"
#include "ui/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char* improvementIcon(TextImprovementType type)
{
    switch (type) {
    case TextImprovementType::spellcheck:
        return "abc";
    case TextImprovementType::grammar:
        return "❝";
    case TextImprovementType::clarity:
        return "💡";
    case TextImprovementType::professional:
        return "💼";
    }
    return "";
}

QToolButton* menuButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setMenu(new QMenu(button));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight:bold; letter-spacing:1px; color: rgba(255,255,255,128);"));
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
        const E value = c.value;
        QObject::connect(action, &QAction::triggered, menu, [choose, value] { choose(value); });
    }
}

} // namespace

RecordingWindowView::RecordingWindowView(const Services& services, QWidget* parent)
    : QWidget(parent)
    , controller_(services.controller)
    , settings_(services.settings)
    , notifications_(services.notifications)
    , clipboard_(services.clipboard)
    , notifier_(services.notifier)
{
    setObjectName(QStringLiteral("recordingWindowView"));
    setStyleSheet(Theme::windowStyleSheet()
                  + QStringLiteral("QToolButton { color: white; padding: 2px 4px; }"
                                   "QToolButton::menu-indicator { image: none; }"
                                   "#card { background: %1; border-radius: 10px; }")
                        .arg(Theme::cardBackground));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addWidget(buildHeader());
    layout->addWidget(buildModeChips());
    quickActions_ = new QuickActionsPanel(settings_, this);
    connect(quickActions_, &QuickActionsPanel::actionUsed, this, &RecordingWindowView::useQuickAction);
    layout->addWidget(quickActions_);
    layout->addWidget(buildSettingsRow());
    layout->addWidget(buildTranscriptArea(), 1);
    layout->addWidget(buildActionRow());
    layout->addWidget(buildVoiceInterface());

    connect(&controller_, &MenuBarController::isRecordingChanged, this, &RecordingWindowView::refreshRecordingState);
    connect(&controller_, &MenuBarController::transcriptionTextChanged, this, &RecordingWindowView::refreshTranscript);
    connect(&controller_, &MenuBarController::liveTextChanged, this, &RecordingWindowView::refreshTranscript);
    connect(&controller_, &MenuBarController::isImprovingChanged, this, &RecordingWindowView::refreshTranscript);
    connect(&controller_, &MenuBarController::microphoneNameChanged, this, &RecordingWindowView::refreshSettings);
    connect(&controller_, &MenuBarController::audioLevelChanged, this,
            [this] { levelMeter_->setLevel(controller_.audioLevel()); });
    for (auto signal : {&AppSettings::windowTransparencyChanged, &AppSettings::selectedModeChanged,
                        &AppSettings::selectedLanguageChanged, &AppSettings::translateModeEnabledChanged,
                        &AppSettings::translateSourceLanguageChanged, &AppSettings::translateTargetLanguageChanged})
        connect(&settings_, signal, this, &RecordingWindowView::refreshSettings);
    connect(&settings_, &AppSettings::wakeWordEnabledChanged, this, &RecordingWindowView::refreshVoiceInterface);
    connect(&settings_, &AppSettings::wakeWordChanged, this, &RecordingWindowView::refreshVoiceInterface);

    refreshSettings();
    refreshRecordingState();
    refreshVoiceInterface();
}

QWidget* RecordingWindowView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    statusDot_ = new StatusDot(header);
    row->addWidget(statusDot_);
    statusWord_ = new QLabel(header);
    statusWord_->setObjectName(QStringLiteral("statusWord"));
    row->addWidget(statusWord_);
    row->addStretch();

    auto* eye = new QLabel(QString::fromUtf8("👁"), header);
    row->addWidget(eye);
    transparencySlider_ = new QSlider(Qt::Horizontal, header);
    transparencySlider_->setObjectName(QStringLiteral("transparencySlider"));
    transparencySlider_->setRange(10, 100);
    transparencySlider_->setFixedWidth(50);
    connect(transparencySlider_, &QSlider::valueChanged, this, [this](int percent) {
        const double value = percent / 100.0;
        settings_.setWindowTransparency(value);
        settings_.write(QStringLiteral("windowTransparency"), value);
    });
    row->addWidget(transparencySlider_);

    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QString::fromUtf8("✕"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &RecordingWindowView::hideApplicationRequested);
    row->addWidget(close);
    return header;
}

QWidget* RecordingWindowView::buildModeChips()
{
    auto* chips = new QWidget(this);
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    const auto chip = [&](TranscriptionMode mode, const char* icon) {
        auto* button = new QPushButton(QString::fromUtf8(icon) + QLatin1Char(' ') + displayName(mode), chips);
        button->setObjectName(QStringLiteral("mode-") + rawValue(mode));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        connect(button, &QPushButton::clicked, this, [this, mode] {
            settings_.setSelectedMode(mode);
            settings_.write(QStringLiteral("selectedMode"), rawValue(mode));
        });
        row->addWidget(button);
        return button;
    };
    codeChip_ = chip(TranscriptionMode::code, ">_");
    commChip_ = chip(TranscriptionMode::communication, "💬");
    return chips;
}

QWidget* RecordingWindowView::buildSettingsRow()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    languageMenu_ = menuButton(QStringLiteral("languageMenu"), bar);
    microphoneMenu_ = menuButton(QStringLiteral("microphoneMenu"), bar);
    optionsMenu_ = menuButton(QStringLiteral("optionsMenu"), bar);
    optionsMenu_->setText(QString::fromUtf8("⚙"));
    translateButton_ = new QPushButton(QStringLiteral("Translate"), bar);
    translateButton_->setObjectName(QStringLiteral("translateButton"));
    translateButton_->setCheckable(true);
    connect(translateButton_, &QPushButton::clicked, this, [this] {
        settings_.setTranslateModeEnabled(!settings_.translateModeEnabled());
        settings_.saveTranslateSettings();
    });
    sourceMenu_ = menuButton(QStringLiteral("translateSourceMenu"), bar);
    translateArrow_ = new QLabel(QString::fromUtf8("→"), bar);
    targetMenu_ = menuButton(QStringLiteral("translateTargetMenu"), bar);
    for (QWidget* w : {static_cast<QWidget*>(languageMenu_), static_cast<QWidget*>(microphoneMenu_),
                       static_cast<QWidget*>(optionsMenu_), static_cast<QWidget*>(translateButton_),
                       static_cast<QWidget*>(sourceMenu_), static_cast<QWidget*>(translateArrow_),
                       static_cast<QWidget*>(targetMenu_)})
        row->addWidget(w);
    row->addStretch();

    // Menus are filled when they open so they always show the current state.
    for (QToolButton* button : {languageMenu_, microphoneMenu_, optionsMenu_, sourceMenu_, targetMenu_})
        connect(button->menu(), &QMenu::aboutToShow, this, &RecordingWindowView::rebuildMenus);
    rebuildMenus();
    return bar;
}

void RecordingWindowView::rebuildMenus()
{
    QMenu* language = languageMenu_->menu();
    language->clear();
    addChoices(language, settings_.selectedLanguage(), [this](TranscriptionLanguage value) {
        settings_.setSelectedLanguage(value);
        settings_.write(QStringLiteral("selectedLanguage"), rawValue(value));
    });

    QMenu* microphones = microphoneMenu_->menu();
    microphones->clear();
    const auto selected = controller_.selectedMicrophone();
    for (const AudioDeviceInfo& device : controller_.availableMicrophones()) {
        QAction* action = microphones->addAction(device.name);
        action->setCheckable(true);
        action->setChecked(selected && selected->id == device.id);
        action->setEnabled(!controller_.isRecording());
        connect(action, &QAction::triggered, this, [this, device] { controller_.selectMicrophone(device); });
    }

    QMenu* options = optionsMenu_->menu();
    options->clear();
    if (settings_.selectedLanguage() == TranscriptionLanguage::swissGerman) {
        QAction* dialect = options->addAction(QStringLiteral("Dialekt beibehalten"));
        dialect->setCheckable(true);
        dialect->setChecked(settings_.preserveDialect());
        connect(dialect, &QAction::toggled, this, [this](bool on) {
            settings_.setPreserveDialect(on);
            settings_.write(QStringLiteral("preserveDialect"), on);
        });
    }
    QAction* autoImprove = options->addAction(QStringLiteral("Auto-improve"));
    autoImprove->setCheckable(true);
    autoImprove->setChecked(settings_.autoImproveEnabled());
    connect(autoImprove, &QAction::toggled, this, [this](bool on) {
        settings_.setAutoImproveEnabled(on);
        settings_.write(QStringLiteral("autoImproveEnabled"), on);
    });
    if (settings_.autoImproveEnabled()) {
        options->addSeparator();
        addChoices(options, settings_.autoImproveType(), [this](TextImprovementType value) {
            settings_.setAutoImproveType(value);
            settings_.write(QStringLiteral("autoImproveType"), rawValue(value));
        });
    }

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
    card->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);

    auto* textArea = new QWidget(card);
    auto* grid = new QGridLayout(textArea);
    grid->setContentsMargins(0, 0, 0, 0);
    transcriptStack_ = new QStackedWidget(textArea);
    transcriptEditor_ = new QPlainTextEdit(transcriptStack_);
    transcriptEditor_->setObjectName(QStringLiteral("transcriptEditor"));
    transcriptEditor_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(transcriptEditor_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = transcriptEditor_->toPlainText();
        if (text != controller_.transcriptionText())
            controller_.setTranscriptionText(text);
    });
    liveLabel_ = new QLabel(transcriptStack_);
    liveLabel_->setObjectName(QStringLiteral("liveText"));
    liveLabel_->setWordWrap(true);
    liveLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    transcriptStack_->addWidget(transcriptEditor_);
    transcriptStack_->addWidget(liveLabel_);
    grid->addWidget(transcriptStack_, 0, 0);

    auto* hint = new QLabel(QString::fromUtf8("🎤  SPEAK OR TYPE"), textArea);
    hint_ = hint;
    hint->setObjectName(QStringLiteral("speakOrTypeHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,90); font-weight: bold; letter-spacing: 1px;"));
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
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
    recordButton_ = new QPushButton(bar);
    recordButton_->setObjectName(QStringLiteral("recordButton"));
    recordButton_->setMinimumWidth(72);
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

    copyButton_ = new QPushButton(QString::fromUtf8("⧉ Copy"), bar);
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    connect(copyButton_, &QPushButton::clicked, this, [this] { controller_.copyToClipboard(); });
    row->addWidget(copyButton_);

    improveButton_ = menuButton(QStringLiteral("improveButton"), bar);
    improveButton_->setToolTip(QStringLiteral("Improve text with AI"));
    for (const auto& c : allCases<TextImprovementType>()) {
        const TextImprovementType type = c.value;
        QAction* action = improveButton_->menu()->addAction(QString::fromUtf8(improvementIcon(type)) + QLatin1Char(' ')
                                                           + displayName(type));
        connect(action, &QAction::triggered, this, [this, type] { controller_.improveText(type); });
    }
    row->addWidget(improveButton_);

    clearButton_ = new QPushButton(QString::fromUtf8("🗑 Clear"), bar);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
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
    auto* header = new QHBoxLayout;
    header->addWidget(sectionTitle(QStringLiteral("VOICE INTERFACE"), section));
    header->addStretch();
    voiceSwitch_ = new QPushButton(section);
    voiceSwitch_->setObjectName(QStringLiteral("voiceInterfaceSwitch"));
    voiceSwitch_->setCheckable(true);
    voiceSwitch_->setFixedSize(40, 22);
    // The shell switches the wake word; the switch only asks for it and then
    // shows whatever the setting says.
    connect(voiceSwitch_, &QPushButton::clicked, this, [this] {
        notifications_.post(QString::fromLatin1(InProcessNotificationCenter::toggleWakeWordListening));
        refreshVoiceInterface();
    });
    header->addWidget(voiceSwitch_);
    column->addLayout(header);

    auto* card = new QWidget(section);
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(card);
    voiceIcon_ = new QLabel(card);
    voiceIcon_->setStyleSheet(QStringLiteral("font-size: 16pt;"));
    row->addWidget(voiceIcon_);
    auto* texts = new QVBoxLayout;
    voiceTitle_ = new QLabel(card);
    voiceTitle_->setObjectName(QStringLiteral("voiceTitle"));
    voiceSubtitle_ = new QLabel(card);
    voiceSubtitle_->setObjectName(QStringLiteral("voiceSubtitle"));
    voiceSubtitle_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140);"));
    texts->addWidget(voiceTitle_);
    texts->addWidget(voiceSubtitle_);
    row->addLayout(texts, 1);
    column->addWidget(card);
    return section;
}

void RecordingWindowView::toggleRecording()
{
    if (controller_.isRecording())
        controller_.stopRecording();
    else
        controller_.startRecording(RecordingTrigger::userInitiated);
}

void RecordingWindowView::useQuickAction(const QuickAction& action)
{
    clipboard_.copy(QuickActionOperations::clipboardText(action, controller_.transcriptionText()));
    notifier_.showNotification(QuickActionOperations::copiedMessage(action));
}

void RecordingWindowView::refreshRecordingState()
{
    const bool recording = controller_.isRecording();
    statusDot_->setRecording(recording);
    statusWord_->setText(recording ? QStringLiteral("LISTENING") : QStringLiteral("READY"));
    statusWord_->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12pt; letter-spacing:2px; color:%1;")
                                   .arg(recording ? QStringLiteral("#ff3b30") : QStringLiteral("white")));
    recordButton_->setText(recording ? QStringLiteral("STOP") : QStringLiteral("REC"));
    recordButton_->setStyleSheet(recording ? QStringLiteral("background:#ff3b30; font-weight:bold;")
                                           : QStringLiteral("background:%1; font-weight:bold;").arg(Theme::accent));
    startShortcut_->setEnabled(!recording);
    stopShortcut_->setEnabled(recording);
    refreshTranscript();
}

void RecordingWindowView::refreshTranscript()
{
    const bool recording = controller_.isRecording();
    const QString text = controller_.transcriptionText();
    transcriptStack_->setCurrentWidget(recording ? static_cast<QWidget*>(liveLabel_) : transcriptEditor_);
    liveLabel_->setText(controller_.liveText());
    if (transcriptEditor_->toPlainText() != text) {
        const QSignalBlocker block(transcriptEditor_);
        transcriptEditor_->setPlainText(text);
    }
    const QString shown = recording ? controller_.liveText() : text;
    hint_->setVisible(shown.isEmpty());

    const bool hasText = !text.isEmpty();
    copyButton_->setVisible(hasText);
    improveButton_->setVisible(hasText);
    clearButton_->setVisible(hasText);
    const bool improving = controller_.isImproving();
    improveButton_->setText(improving ? QString::fromUtf8("⏳") : QString::fromUtf8("✨ IMPROVE"));
    improveButton_->setEnabled(!improving);
}

void RecordingWindowView::refreshSettings()
{
    const QSignalBlocker blockSlider(transparencySlider_);
    transparencySlider_->setValue(static_cast<int>(std::lround(settings_.windowTransparency() * 100)));
    emit backgroundOpacityChanged(settings_.windowTransparency());

    codeChip_->setChecked(settings_.selectedMode() == TranscriptionMode::code);
    commChip_->setChecked(settings_.selectedMode() == TranscriptionMode::communication);

    languageMenu_->setText(QString::fromUtf8("🌐 ") + displayName(settings_.selectedLanguage()));
    microphoneMenu_->setText(QString::fromUtf8("🎤 ") + controller_.microphoneName() + QString::fromUtf8(" ⇅"));

    const bool translating = settings_.translateModeEnabled();
    translateButton_->setChecked(translating);
    sourceMenu_->setVisible(translating);
    translateArrow_->setVisible(translating);
    targetMenu_->setVisible(translating);
    sourceMenu_->setText(rawValue(settings_.translateSourceLanguage()));
    targetMenu_->setText(rawValue(settings_.translateTargetLanguage()));
    rebuildMenus();
}

void RecordingWindowView::refreshVoiceInterface()
{
    const bool on = settings_.wakeWordEnabled();
    voiceSwitch_->setChecked(on);
    voiceSwitch_->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    voiceSwitch_->setToolTip(on ? QStringLiteral("Voice Interface deaktivieren")
                                : QStringLiteral("Voice Interface aktivieren (Wake-Word Listening)"));
    if (on) {
        voiceIcon_->setText(QString::fromUtf8("〰"));
        voiceTitle_->setText(QString::fromUtf8("LISTENING FOR «") + settings_.wakeWord().toUpper() + QString::fromUtf8("»"));
        voiceTitle_->setStyleSheet(QStringLiteral("font-weight:bold; font-size:11pt; color:%1;").arg(Theme::orange));
        voiceSubtitle_->setText(QStringLiteral("Sag das Wake-Word um zu starten"));
    } else {
        voiceIcon_->setText(QString::fromUtf8("🔇"));
        voiceTitle_->setText(QStringLiteral("VOICE INTERFACE OFF"));
        voiceTitle_->setStyleSheet(QStringLiteral("font-weight:bold; font-size:11pt; color: rgba(255,255,255,217);"));
        voiceSubtitle_->setText(QStringLiteral("Tippen zum Aktivieren"));
    }
}
