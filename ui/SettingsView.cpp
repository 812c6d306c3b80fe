#include "ui/SettingsView.h"

#include "platform/Log.h"
#include "settings/ApiKeyStore.h"
#include "settings/AppSettings.h"
#include "ui/HowToStepView.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* makeLabel(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", role);
    label->setWordWrap(true);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(255,255,255,30);"));
    return line;
}

QWidget* section(const QString& title, const QString& caption, QWidget* parent, QVBoxLayout** body)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(24, 12, 24, 12);
    layout->setSpacing(8);
    layout->addWidget(makeLabel(title, "section", widget));
    if (!caption.isEmpty())
        layout->addWidget(makeLabel(caption, "caption", widget));
    *body = layout;
    return widget;
}

template <typename E>
void fillPicker(QComboBox* picker)
{
    for (const auto& c : allCases<E>())
        picker->addItem(QString::fromUtf8(c.display), QVariant::fromValue(c.value));
}

template <typename E>
void selectIn(QComboBox* picker, E value)
{
    picker->setCurrentIndex(picker->findData(QVariant::fromValue(value)));
}

} // namespace

SettingsView::SettingsView(AppSettings& settings, ApiKeyStore& apiKeys, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
    , apiKeys_(apiKeys)
{
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(QStringLiteral("Parlovox Settings"));
    resize(500, 600);
    setStyleSheet(Theme::windowStyleSheet()
                  + QStringLiteral("SettingsView, #settingsContent { background: %1; }").arg(Theme::windowBackground));
    setAttribute(Qt::WA_StyledBackground);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildContent());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    for (auto signal : {&AppSettings::selectedLanguageChanged, &AppSettings::preserveDialectChanged,
                        &AppSettings::defaultModeChanged, &AppSettings::windowTransparencyChanged,
                        &AppSettings::translateModeEnabledChanged, &AppSettings::translateSourceLanguageChanged,
                        &AppSettings::translateTargetLanguageChanged, &AppSettings::autoPasteEnabledChanged,
                        &AppSettings::restoreClipboardAfterPasteChanged,
                        &AppSettings::skipSilentRecordingsChanged})
        connect(&settings_, signal, this, &SettingsView::refresh);
    refresh();
}

SettingsView::~SettingsView() { flushApiKey(); }

QWidget* SettingsView::buildContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 20, 0, 20);

    auto* title = new QLabel(QStringLiteral("Parlovox"), content);
    title->setStyleSheet(QStringLiteral("font-weight:bold; font-size:24pt; color:%1;").arg(Theme::accent));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* tagLine = makeLabel(QStringLiteral("Voice-to-Terminal for Linux"), "caption", content);
    tagLine->setAlignment(Qt::AlignCenter);
    layout->addWidget(tagLine);

    const QList<QWidget*> sections{buildApiKeySection(),  buildLanguageSection(), buildDefaultModeSection(),
                                   buildShortcutSection(), buildAppearanceSection(), buildHowToSection(),
                                   buildTranslateSection(), buildPasteSection(),
                                   buildRecordingSection(), buildStartAtLoginSection()};
    for (QWidget* s : sections) {
        layout->addWidget(divider(content));
        layout->addWidget(s);
    }
    layout->addWidget(divider(content));
    auto* footer = makeLabel(QStringLiteral("Version ") + QStringLiteral(PARLOVOX_VERSION), "caption", content);
    footer->setObjectName(QStringLiteral("versionLabel"));
    footer->setAlignment(Qt::AlignCenter);
    layout->addWidget(footer);
    layout->addStretch();
    return content;
}

QWidget* SettingsView::buildApiKeySection()
{
    QVBoxLayout* body = nullptr;
    QWidget* widget = section(QStringLiteral("OpenAI Configuration"), QString(), this, &body);
    body->addWidget(makeLabel(QStringLiteral("API Key"), "", widget));
    apiKeyField_ = new QLineEdit(apiKeys_.storedKey(), widget);
    apiKeyField_->setObjectName(QStringLiteral("apiKeyField"));
    apiKeyField_->setEchoMode(QLineEdit::Password);
    body->addWidget(apiKeyField_);
    body->addWidget(makeLabel(QStringLiteral("Enter your OpenAI API key to use Whisper transcription"), "caption", widget));
    auto* link = new QLabel(QStringLiteral("<a style=\"color:%1\" href=\"%2\">Get API Key from OpenAI</a>")
                                .arg(Theme::cyan, QLatin1String(kApiKeyPage)),
                            widget);
    link->setObjectName(QStringLiteral("apiKeyLink"));
    link->setOpenExternalLinks(true);  // QDesktopServices: the desktop's browser
    body->addWidget(link);

    // The keyring is written shortly after typing stops, not on every key press.
    apiKeyDebounce_ = new QTimer(this);
    apiKeyDebounce_->setSingleShot(true);
    apiKeyDebounce_->setInterval(400);
    connect(apiKeyDebounce_, &QTimer::timeout, this, &SettingsView::flushApiKey);
    connect(apiKeyField_, &QLineEdit::textEdited, apiKeyDebounce_, qOverload<>(&QTimer::start));
    connect(apiKeyField_, &QLineEdit::editingFinished, this, &SettingsView::flushApiKey);
    return widget;
}

void SettingsView::flushApiKey()
{
    if (!apiKeyField_)
        return;
    apiKeyDebounce_->stop();
    const QString key = apiKeyField_->text();
    if (key != apiKeys_.storedKey())
        apiKeys_.setStoredKey(key);
}

void SettingsView::hideEvent(QHideEvent* event)
{
    flushApiKey();
    QWidget::hideEvent(event);
}

void SettingsView::showEvent(QShowEvent* event)
{
    refreshStartAtLogin();
    QWidget::showEvent(event);
}

QWidget* SettingsView::buildLanguageSection()
{
    QVBoxLayout* body = nullptr;
    QWidget* widget = section(QStringLiteral("Language"), QStringLiteral("Choose the language for voice recognition"),
                              this, &body);
    auto* row = new QHBoxLayout;
    languageGroup_ = new QButtonGroup(widget);
    languageGroup_->setExclusive(true);
    for (const auto& c : allCases<TranscriptionLanguage>()) {
        auto* button = new QPushButton(QString::fromUtf8(c.display), widget);
        button->setObjectName(QStringLiteral("language-") + QString::fromUtf8(c.raw));
        button->setCheckable(true);
        languageGroup_->addButton(button, static_cast<int>(c.value));
        row->addWidget(button);
    }
    body->addLayout(row);
    connect(languageGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        const auto language = static_cast<TranscriptionLanguage>(id);
        settings_.setSelectedLanguage(language);
        settings_.write(QStringLiteral("selectedLanguage"), rawValue(language));
        qCInfo(lcSettings).noquote() << QString::fromUtf8("🌍 Language changed to: ") + displayName(language);
    });

    dialectRow_ = new QWidget(widget);
    auto* dialectLayout = new QVBoxLayout(dialectRow_);
    dialectLayout->setContentsMargins(0, 4, 0, 0);
    dialectCheck_ = new QCheckBox(QStringLiteral("Dialekt beibehalten (Schweizerdeutsch Ausgabe)"), dialectRow_);
    dialectCheck_->setObjectName(QStringLiteral("preserveDialect"));
    dialectLayout->addWidget(dialectCheck_);
    dialectLayout->addWidget(makeLabel(
        QString::fromUtf8("Wenn aktiviert, wird die Transkription von Hochdeutsch zurück in Schweizerdeutsch übersetzt"),
        "caption", dialectRow_));
    body->addWidget(dialectRow_);
    connect(dialectCheck_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.setPreserveDialect(on);
        settings_.write(QStringLiteral("preserveDialect"), on);
        qCInfo(lcSettings).noquote() << QString::fromUtf8("🗣️ Preserve dialect: ") + (on ? "true" : "false");
    });
    return widget;
}

QWidget* SettingsView::buildDefaultModeSection()
{
    QVBoxLayout* body = nullptr;
    QWidget* widget = section(QStringLiteral("Default Mode"),
                              QStringLiteral("This mode will be used when starting the app"), this, &body);
    modeGroup_ = new QButtonGroup(widget);
    const struct {
        TranscriptionMode mode;
        const char* icon;
        const char* explanation;
    } rows[] = {
        {TranscriptionMode::code, "utilities-terminal", "Optimiert für Code, Terminal-Befehle und technische Sprache"},
        {TranscriptionMode::communication, "mail-message-new", "Für allgemeine Kommunikation und natürliche Sprache"},
    };
    for (const auto& row : rows) {
        auto* radio = new QRadioButton(displayName(row.mode), widget);
        radio->setObjectName(QStringLiteral("defaultMode-") + rawValue(row.mode));
        radio->setIcon(QIcon::fromTheme(QString::fromLatin1(row.icon)));
        modeGroup_->addButton(radio, static_cast<int>(row.mode));
        body->addWidget(radio);
        auto* explanation = makeLabel(QString::fromUtf8(row.explanation), "caption", widget);
        explanation->setContentsMargins(26, 0, 0, 0);
        body->addWidget(explanation);
    }
    connect(modeGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        const auto mode = static_cast<TranscriptionMode>(id);
        settings_.setDefaultMode(mode);
        settings_.write(QStringLiteral("defaultMode"), rawValue(mode));
        qCInfo(lcSettings).noquote() << QString::fromUtf8("⚙️ Default mode changed to: ") + displayName(mode);
    });
    return widget;
}

QWidget* SettingsView::buildShortcutSection()
{
    QVBoxLayout* body = nullptr;
    QWidget* widget = section(QStringLiteral("Keyboard Shortcuts"), QString(), this, &body);
    body->addWidget(makeLabel(QStringLiteral("Super+Shift+B - Start/Stop Recording"), "", widget));
    body->addWidget(makeLabel(QStringLiteral("Works from anywhere on your desktop"), "caption", widget));
    return widget;
}

QWidget* SettingsView::buildAppearanceSection()
{
    QVBoxLayout* body = nullptr;
    QWidget* widget = section(QStringLiteral("Appearance"), QString(), this, &body);
    auto* row = new QHBoxLayout;
    row->addWidget(makeLabel(QStringLiteral("Window Transparency"), "", widget));
    row->addStretch();
    transparencyValue_ = new QLabel(widget);
    transparencyValue_->setObjectName(QStringLiteral("transparencyValue"));
    transparencyValue_->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::cyan));
    row->addWidget(transparencyValue_);
    body->addLayout(row);

    // Whole percent steps from 10 % to 100 %.
    transparencySlider_ = new QSlider(Qt::Horizontal, widget);
    transparencySlider_->setObjectName(QStringLiteral("transparencySlider"));
    transparencySlider_->setRange(10, 100);
    body->addWidget(transparencySlider_);
    body->addWidget(makeLabel(QStringLiteral("Lower values make the window more transparent, ideal as an overlay while coding"),
                              "caption", widget));
    connect(transparencySlider_, &QSlider::valueChanged, this, [this](int percent) {
        const double value = percent / 100.0;
        settings_.setWindowTransparency(value);
        settings_.write(QStringLiteral("windowTransparency"), value);
    });
    return widget;
}

QWidget* SettingsView::buildHowToSection()
{
    QVBoxLayout* body = nullptr;
    QWidget* widget = section(QStringLiteral("How to Use"), QString(), this, &body);
    const char* steps[] = {"Press Super+Shift+B or click the tray icon", "Speak your command",
                           "Click icon again to stop recording", "Text is transcribed and copied to clipboard",
                           "Press Ctrl+Shift+V in terminal to paste"};
    int number = 1;
    for (const char* step : steps)
        body->addWidget(new HowToStepView(QString::number(number++), QString::fromUtf8(step), widget));
    return widget;
}

QWidget* SettingsView::buildTranslateSection()
{
    QVBoxLayout* body = nullptr;
    QWidget* widget = section(QStringLiteral("Translate Mode"), QString(), this, &body);
    translateCheck_ = new QCheckBox(QString::fromUtf8("Übersetzungsmodus aktivieren"), widget);
    translateCheck_->setObjectName(QStringLiteral("translateMode"));
    body->addWidget(translateCheck_);
    body->addWidget(makeLabel(QString::fromUtf8("Live-Übersetzung via gpt-realtime-translate ($0.034/min). Überschreibt "
                                                "die normale Transkription, solange aktiv."),
                              "caption", widget));

    translatePickers_ = new QWidget(widget);
    auto* row = new QHBoxLayout(translatePickers_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* sourceColumn = new QVBoxLayout;
    sourceColumn->addWidget(makeLabel(QStringLiteral("Quelle"), "caption", translatePickers_));
    sourcePicker_ = new QComboBox(translatePickers_);
    sourcePicker_->setObjectName(QStringLiteral("translateSource"));
    fillPicker<TranslateSourceLanguage>(sourcePicker_);
    sourceColumn->addWidget(sourcePicker_);
    row->addLayout(sourceColumn);
    auto* arrow = new QLabel(QString::fromUtf8("→"), translatePickers_);
    row->addWidget(arrow, 0, Qt::AlignBottom);
    auto* targetColumn = new QVBoxLayout;
    targetColumn->addWidget(makeLabel(QStringLiteral("Ziel"), "caption", translatePickers_));
    targetPicker_ = new QComboBox(translatePickers_);
    targetPicker_->setObjectName(QStringLiteral("translateTarget"));
    fillPicker<TranslateTargetLanguage>(targetPicker_);
    targetColumn->addWidget(targetPicker_);
    row->addLayout(targetColumn);
    body->addWidget(translatePickers_);

    connect(translateCheck_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.setTranslateModeEnabled(on);
        settings_.saveTranslateSettings();
        qCInfo(lcSettings).noquote() << QString::fromUtf8("🌐 Translate mode: ") + (on ? "ON" : "OFF");
    });
    connect(sourcePicker_, &QComboBox::activated, this, [this](int index) {
        settings_.setTranslateSourceLanguage(sourcePicker_->itemData(index).value<TranslateSourceLanguage>());
        settings_.saveTranslateSettings();
    });
    connect(targetPicker_, &QComboBox::activated, this, [this](int index) {
        settings_.setTranslateTargetLanguage(targetPicker_->itemData(index).value<TranslateTargetLanguage>());
        settings_.saveTranslateSettings();
    });
    return widget;
}

QWidget* SettingsView::buildPasteSection()
{
    QVBoxLayout* body = nullptr;
    QWidget* widget = section(QStringLiteral("Paste"), QString(), this, &body);
    autoPasteCheck_ = new QCheckBox(QStringLiteral("Paste into the active window"), widget);
    autoPasteCheck_->setObjectName(QStringLiteral("autoPaste"));
    body->addWidget(autoPasteCheck_);
    body->addWidget(makeLabel(QStringLiteral("The text goes into the window that had the focus when the recording started "
                                             "(Ctrl+V, Ctrl+Shift+V in terminals), if it still has the focus."),
                              "caption", widget));
    restoreClipboardCheck_ = new QCheckBox(QStringLiteral("Restore the clipboard after pasting"), widget);
    restoreClipboardCheck_->setObjectName(QStringLiteral("restoreClipboardAfterPaste"));
    body->addWidget(restoreClipboardCheck_);
    body->addWidget(makeLabel(QStringLiteral("What the clipboard held before comes back a second after the paste."),
                              "caption", widget));
    connect(autoPasteCheck_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.setAutoPasteEnabled(on);
        settings_.write(QStringLiteral("autoPasteEnabled"), on);
        qCInfo(lcSettings).noquote() << QString::fromUtf8("📋 Paste into the active window: ") + (on ? "ON" : "OFF");
    });
    connect(restoreClipboardCheck_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.setRestoreClipboardAfterPaste(on);
        settings_.write(QStringLiteral("restoreClipboardAfterPaste"), on);
    });
    return widget;
}

QWidget* SettingsView::buildStartAtLoginSection()
{
    QVBoxLayout* body = nullptr;
    QWidget* widget = section(QStringLiteral("Startup"), QString(), this, &body);
    auto* row = new QHBoxLayout;
    row->addWidget(makeLabel(QStringLiteral("Start at login"), "", widget));
    row->addStretch();
    startAtLoginSwitch_ = new ToggleSwitch(widget);
    startAtLoginSwitch_->setObjectName(QStringLiteral("startAtLogin"));
    startAtLoginSwitch_->setAccessibleName(QStringLiteral("Start at login"));
    row->addWidget(startAtLoginSwitch_);
    body->addLayout(row);
    body->addWidget(makeLabel(QStringLiteral("Starts Parlovox in the tray when you log in to the desktop"), "caption", widget));
    startAtLoginError_ = makeLabel(QString(), "caption", widget);
    startAtLoginError_->setObjectName(QStringLiteral("startAtLoginError"));
    startAtLoginError_->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::orange));
    startAtLoginError_->hide();
    body->addWidget(startAtLoginError_);
    connect(startAtLoginSwitch_, &ToggleSwitch::clicked, this, [this] {
        QString error;
        const bool changed = autostart_.setEnabled(!startAtLoginSwitch_->isOn(), &error);
        refreshStartAtLogin();
        startAtLoginError_->setText(error);
        startAtLoginError_->setVisible(!changed);
    });
    return widget;
}

QWidget* SettingsView::buildRecordingSection()
{
    QVBoxLayout* body = nullptr;
    QWidget* widget = section(QStringLiteral("Recording"), QString(), this, &body);
    skipSilentCheck_ = new QCheckBox(QStringLiteral("Skip recordings without speech"), widget);
    skipSilentCheck_->setObjectName(QStringLiteral("skipSilentRecordings"));
    body->addWidget(skipSilentCheck_);
    body->addWidget(makeLabel(QString::fromUtf8("Nothing is sent to OpenAI until speech is heard; a recording without "
                                                "speech ends with \"Keine Sprache erkannt\" and the clipboard as it was."),
                              "caption", widget));
    connect(skipSilentCheck_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.setSkipSilentRecordings(on);
        settings_.write(QStringLiteral("skipSilentRecordings"), on);
        qCInfo(lcSettings).noquote() << QString::fromUtf8("🔇 Skip silent recordings: ") + (on ? "true" : "false");
    });
    return widget;
}

void SettingsView::refreshStartAtLogin() { startAtLoginSwitch_->setOn(autostart_.isEnabled()); }

void SettingsView::refresh()
{
    const QSignalBlocker blockDialect(dialectCheck_);
    const QSignalBlocker blockSlider(transparencySlider_);
    const QSignalBlocker blockTranslate(translateCheck_);
    const QSignalBlocker blockAutoPaste(autoPasteCheck_);
    const QSignalBlocker blockRestoreClipboard(restoreClipboardCheck_);
    const QSignalBlocker blockSkipSilent(skipSilentCheck_);

    if (QAbstractButton* button = languageGroup_->button(static_cast<int>(settings_.selectedLanguage())))
        button->setChecked(true);
    dialectRow_->setVisible(settings_.selectedLanguage() == TranscriptionLanguage::swissGerman);
    dialectCheck_->setChecked(settings_.preserveDialect());
    if (QAbstractButton* button = modeGroup_->button(static_cast<int>(settings_.defaultMode())))
        button->setChecked(true);

    const int percent = static_cast<int>(std::lround(settings_.windowTransparency() * 100));
    transparencySlider_->setValue(percent);
    transparencyValue_->setText(QString::number(percent) + QLatin1Char('%'));

    translateCheck_->setChecked(settings_.translateModeEnabled());
    translatePickers_->setVisible(settings_.translateModeEnabled());
    selectIn(sourcePicker_, settings_.translateSourceLanguage());
    selectIn(targetPicker_, settings_.translateTargetLanguage());

    autoPasteCheck_->setChecked(settings_.autoPasteEnabled());
    restoreClipboardCheck_->setChecked(settings_.restoreClipboardAfterPaste());
    restoreClipboardCheck_->setEnabled(settings_.autoPasteEnabled());
    skipSilentCheck_->setChecked(settings_.skipSilentRecordings());
}
