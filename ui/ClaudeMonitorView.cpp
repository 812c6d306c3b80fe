#include "ui/ClaudeMonitorView.h"

#include "claude/ClaudeSessionManager.h"
#include "claude/ClaudeVoiceOperations.h"
#include "claude/DaemonLauncher.h"
#include "claude/SessionFigures.h"
#include "platform/Clock.h"
#include "protocol/MessageNames.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor green(52, 199, 89);
const QColor red(255, 69, 58);
const QColor orange(255, 159, 10);
const QColor blue(10, 132, 255);
const QColor grey(142, 142, 147);
const QColor purple(191, 90, 242);
const QColor dim(255, 255, 255, 140);

QString viewStyleSheet()
{
    return Theme::windowStyleSheet()
        + QStringLiteral(
              "QWidget#claudeMonitorView, QWidget#claudeMonitorView QLabel, QWidget#claudeMonitorView QPushButton,"
              " QWidget#claudeMonitorView QLineEdit, QWidget#claudeMonitorView QComboBox, QWidget#claudeMonitorView QToolButton"
              " { font-family: 'DejaVu Sans Mono', monospace; }"
              "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"
              "#card { background: %1; border: 1px solid rgba(255,255,255,22); border-radius: 10px; }"
              "*[cls=\"sectionTitle\"] { font-weight: bold; font-size: 8pt; letter-spacing: 1.5px; color: rgba(255,255,255,150); }"
              "*[cls=\"title\"] { font-weight: bold; font-size: 11pt; letter-spacing: 1.5px; }"
              "*[cls=\"valueCaption\"] { font-size: 7pt; color: rgba(255,255,255,120); letter-spacing: 1px; }"
              "*[cls=\"valueText\"] { font-weight: bold; font-size: 10pt; }"
              "*[cls=\"hint\"] { color: rgba(255,255,255,140); font-size: 8pt; }"
              "*[cls=\"errorText\"] { color: rgb(255,105,97); font-size: 8pt; }"
              "QPushButton { font-size: 8pt; font-weight: bold; letter-spacing: 1px; }"
              "QPushButton#sessionRow { text-align: left; padding: 0; border-radius: 8px; background: rgba(0,0,0,60); }"
              "QPushButton#sessionRow[selected=\"true\"] { background: rgba(86,69,206,110); border-color: %2; }"
              "QPushButton#micButton[listening=\"true\"] { background: rgba(255,69,58,150); border-color: rgb(255,69,58); }"
              "QToolButton { border: none; border-radius: 6px; padding: 3px 6px; font-size: 8pt; font-weight: bold; }"
              "QToolButton:hover { background: rgba(255,255,255,22); }"
              "QProgressBar { background: rgba(255,255,255,25); border: none; border-radius: 3px; max-height: 6px; }"
              "QProgressBar::chunk { background: %2; border-radius: 3px; }"
              "QComboBox { font-size: 8pt; }")
              .arg(Theme::cardBackground, Theme::accent);
}

QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::pixmap(symbol, size, color));
    label->setFixedSize(size, size);
    return label;
}

QLabel* textLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setProperty("cls", objectName);  // the style follows even when the name changes
    return label;
}

QWidget* card(QWidget* parent, QVBoxLayout** layout)
{
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("card"));
    frame->setAttribute(Qt::WA_StyledBackground);
    *layout = new QVBoxLayout(frame);
    (*layout)->setContentsMargins(12, 10, 12, 10);
    (*layout)->setSpacing(8);
    return frame;
}

QPushButton* button(const QString& text, const QString& objectName, const QString& symbol, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    if (!symbol.isEmpty())
        b->setIcon(SymbolIcons::icon(symbol));
    b->setIconSize(QSize(12, 12));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
}

QScrollArea* listArea(QWidget* parent, QVBoxLayout** rows, const QString& objectName)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(objectName);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFixedHeight(150);
    auto* content = new QWidget(area);
    *rows = new QVBoxLayout(content);
    (*rows)->setContentsMargins(0, 0, 4, 0);
    (*rows)->setSpacing(4);
    area->setWidget(content);
    return area;
}

QString colored(const QString& text, const QColor& color)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(QColor::HexArgb), text.toHtmlEscaped());
}

QColor statusColor(const QString& status)
{
    if (status == QLatin1String("running"))
        return green;
    if (status == QLatin1String("completed"))
        return blue;
    if (status == QLatin1String("failed"))
        return red;
    if (status == QLatin1String("stopped"))
        return orange;
    return grey;
}

QColor levelColor(const QString& level)
{
    if (level == QLatin1String("ERROR"))
        return red;
    if (level == QLatin1String("WARN"))
        return orange;
    if (level == QLatin1String("TOOL"))
        return blue;
    if (level == QLatin1String("SEC"))
        return purple;
    if (level == QLatin1String("CMD"))
        return green;
    return dim;
}

QString speakerLabel(AppConversationEntry::Speaker speaker)
{
    switch (speaker) {
    case AppConversationEntry::Speaker::claude: return QStringLiteral("CLAUDE");
    case AppConversationEntry::Speaker::user: return QStringLiteral("DU");
    case AppConversationEntry::Speaker::system: return QStringLiteral("SYSTEM");
    case AppConversationEntry::Speaker::tool: return QStringLiteral("TOOL");
    }
    return {};
}

QColor speakerColor(AppConversationEntry::Speaker speaker)
{
    switch (speaker) {
    case AppConversationEntry::Speaker::claude: return QColor(Theme::cyan);
    case AppConversationEntry::Speaker::user: return green;
    case AppConversationEntry::Speaker::system: return grey;
    case AppConversationEntry::Speaker::tool: return orange;
    }
    return dim;
}

QString lastComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? trimmed : name;
}

QString promptExcerpt(const QString& prompt)
{
    if (prompt.size() <= ClaudeMonitorView::kPromptChars)
        return prompt;
    return prompt.left(ClaudeMonitorView::kPromptChars) + QStringLiteral("...");
}

QString defaultChooseDirectory(QWidget* parent)
{
    QFileDialog dialog(parent, ClaudeMonitorView::folderDialogMessage());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Auswählen"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

QString ClaudeMonitorView::folderDialogMessage() { return QStringLiteral("Wähle das Repo-Verzeichnis für die Claude Session"); }

ClaudeMonitorView::ClaudeMonitorView(Services services, QWidget* parent)
    : QWidget(parent)
    , manager_(services.manager)
    , voice_(services.voice)
    , clock_(services.clock)
    , chooseDirectory_(services.chooseDirectory ? std::move(services.chooseDirectory) : defaultChooseDirectory)
    , speechEngine_(std::make_unique<SpeechRecognitionEngine>(services.recognizers, std::move(services.createAudioInput),
                                                              services.clock))
{
    setObjectName(QStringLiteral("claudeMonitorView"));
    setStyleSheet(viewStyleSheet());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* column = new QWidget(scroll);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(buildHeader());
    layout->addWidget(buildDaemonPanel());
    layout->addWidget(buildVoicePanel());
    layout->addWidget(buildConversation());
    layout->addWidget(buildSessions());
    layout->addWidget(buildLogs());
    layout->addWidget(buildToolUsage());
    layout->addStretch();
    layout->addWidget(buildFooter());
    scroll->setWidget(column);

    auto on = [this](auto signal, auto slot) { connect(&manager_, signal, this, slot); };
    on(&ClaudeSessionManager::isConnectedChanged, [this] { refreshHeader(); refreshDaemonPanel(); });
    on(&ClaudeSessionManager::daemonStatusChanged, [this] { refreshHeader(); refreshDaemonPanel(); });
    on(&ClaudeSessionManager::isDaemonStartingChanged, [this] { refreshDaemonPanel(); });
    on(&ClaudeSessionManager::daemonStartErrorChanged, [this] { refreshDaemonPanel(); });
    for (auto signal : {&ClaudeSessionManager::ttsEnabledChanged, &ClaudeSessionManager::availableAirPlayDevicesChanged,
                        &ClaudeSessionManager::selectedAirPlayDeviceChanged, &ClaudeSessionManager::terminalRepoPathChanged,
                        &ClaudeSessionManager::terminalSessionActiveChanged,
                        &ClaudeSessionManager::terminalMonitorEnabledChanged})
        on(signal, [this] { refreshVoice(); refreshMicrophone(); });
    on(&ClaudeSessionManager::conversationStateChanged, [this] { refreshStatusLine(); });
    on(&ClaudeSessionManager::conversationEntriesChanged, [this] { refreshConversation(); });
    on(&ClaudeSessionManager::sessionsChanged, [this] { refreshSessions(); refreshToolUsage(); refreshFooter(); });
    on(&ClaudeSessionManager::selectedSessionIdChanged, [this] { refreshSessions(); refreshToolUsage(); refreshLogs(); });
    on(&ClaudeSessionManager::logEntriesChanged, [this] { refreshLogs(); refreshFooter(); });
    on(&ClaudeSessionManager::logFilterChanged, [this] { refreshLogs(); });
    connect(speechEngine_.get(), &SpeechRecognitionEngine::isListeningChanged, this, &ClaudeMonitorView::refreshMicrophone);
    connect(speechEngine_.get(), &SpeechRecognitionEngine::recognizedTextChanged, this, &ClaudeMonitorView::refreshMicrophone);

    refresh();
}

ClaudeMonitorView::~ClaudeMonitorView() = default;

void ClaudeMonitorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    speechEngine_->setOnResult([&voice = voice_](const QString& text) { voice.sendVoiceInput(text); });
    manager_.connect();
    refresh();
    // Running sessions' elapsed times move on while the window is shown.
    elapsedTimer_ = clock_.createTimer();
    elapsedTimer_->start(std::chrono::seconds(1), true, [this] {
        refreshSessions();
        refreshToolUsage();
    });
}

void ClaudeMonitorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    elapsedTimer_.reset();
}

void ClaudeMonitorView::refresh()
{
    refreshHeader();
    refreshDaemonPanel();
    refreshVoice();
    refreshMicrophone();
    refreshStatusLine();
    refreshConversation();
    refreshSessions();
    refreshLogs();
    refreshToolUsage();
    refreshFooter();
}

// ---- 1. header

QWidget* ClaudeMonitorView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    connectionIndicator_ = new QLabel(header);
    connectionIndicator_->setObjectName(QStringLiteral("connectionIndicator"));
    connectionIndicator_->setFixedSize(10, 10);
    row->addWidget(connectionIndicator_);
    row->addWidget(textLabel(QStringLiteral("CLAUDE VOICE CONTROL"), QStringLiteral("title"), header));
    versionLabel_ = textLabel(QString(), QStringLiteral("hint"), header);
    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    row->addWidget(versionLabel_);
    row->addStretch();
    auto* refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise")));
    refresh->setIconSize(QSize(14, 14));
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setToolTip(QStringLiteral("Aktualisieren"));
    connect(refresh, &QToolButton::clicked, this, &ClaudeMonitorView::refreshButtonPressed);
    row->addWidget(refresh);
    return header;
}

void ClaudeMonitorView::refreshHeader()
{
    const bool connected = manager_.isConnected();
    connectionIndicator_->setProperty("connected", connected);
    connectionIndicator_->setStyleSheet(QStringLiteral("border-radius: 5px; background: %1;")
                                            .arg((connected ? green : red).name()));
    const auto& status = manager_.daemonStatus();
    versionLabel_->setVisible(connected && status);
    versionLabel_->setText(connected && status ? QStringLiteral("v") + status->version : QString());
}

void ClaudeMonitorView::refreshButtonPressed()
{
    if (manager_.isConnected()) {
        manager_.sendCommand(CommandName::queryStatus);
        manager_.sendCommand(CommandName::listSessions);
    } else {
        manager_.connect();
    }
}

// ---- 2. daemon panel

QWidget* ClaudeMonitorView::buildDaemonPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = card(this, &layout);
    panel->setObjectName(QStringLiteral("card"));
    daemonStack_ = new QStackedWidget(panel);
    layout->addWidget(daemonStack_);

    auto* offline = new QWidget(daemonStack_);
    offline->setObjectName(QStringLiteral("daemonOffline"));
    auto* offlineLayout = new QVBoxLayout(offline);
    offlineLayout->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(symbolLabel(QStringLiteral("cpu.fill"), 18, grey, offline));
    titleRow->addWidget(textLabel(QStringLiteral("DAEMON OFFLINE"), QStringLiteral("title"), offline));
    titleRow->addStretch();
    offlineLayout->addLayout(titleRow);
    offlineHint_ = textLabel(QString(), QStringLiteral("hint"), offline);
    offlineHint_->setObjectName(QStringLiteral("offlineHint"));
    offlineLayout->addWidget(offlineHint_);
    startError_ = textLabel(QString(), QStringLiteral("errorText"), offline);
    startError_->setObjectName(QStringLiteral("daemonStartError"));
    startError_->setWordWrap(true);
    startError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    offlineLayout->addWidget(startError_);
    auto* offlineButtons = new QHBoxLayout;
    startButton_ = button(QStringLiteral("START DAEMON"), QStringLiteral("startDaemonButton"), QStringLiteral("play.fill"), offline);
    connect(startButton_, &QPushButton::clicked, this, [this] { manager_.startDaemon(); });
    offlineButtons->addWidget(startButton_);
    startProgress_ = new QProgressBar(offline);
    startProgress_->setObjectName(QStringLiteral("startProgress"));
    startProgress_->setRange(0, 0);
    startProgress_->setTextVisible(false);
    startProgress_->setFixedWidth(40);
    offlineButtons->addWidget(startProgress_);
    auto* reconnect = button(QStringLiteral("RECONNECT"), QStringLiteral("reconnectButton"), QString(), offline);
    connect(reconnect, &QPushButton::clicked, this, [this] { manager_.connect(); });
    offlineButtons->addWidget(reconnect);
    offlineButtons->addStretch();
    offlineLayout->addLayout(offlineButtons);
    offlineLayout->addStretch();
    daemonStack_->addWidget(offline);

    auto* online = new QWidget(daemonStack_);
    online->setObjectName(QStringLiteral("daemonOnline"));
    auto* onlineLayout = new QVBoxLayout(online);
    onlineLayout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(2);
    auto value = [&](int column, const QString& caption, const QString& name) {
        grid->addWidget(textLabel(caption, QStringLiteral("valueCaption"), online), 0, column);
        auto* label = textLabel(QString(), QStringLiteral("valueText"), online);
        label->setProperty("valueName", name);
        grid->addWidget(label, 1, column);
        return label;
    };
    statusValue_ = value(0, QStringLiteral("STATUS"), QStringLiteral("status"));
    uptimeValue_ = value(1, QStringLiteral("UPTIME"), QStringLiteral("uptime"));
    sessionsValue_ = value(2, QStringLiteral("SESSIONS"), QStringLiteral("sessions"));
    pidValue_ = value(3, QStringLiteral("PID"), QStringLiteral("pid"));
    onlineLayout->addLayout(grid);
    auto* onlineButtons = new QHBoxLayout;
    auto* stop = button(QStringLiteral("STOP DAEMON"), QStringLiteral("stopDaemonButton"), QStringLiteral("stop.fill"), online);
    connect(stop, &QPushButton::clicked, this, [this] { manager_.stopDaemon(); });
    onlineButtons->addWidget(stop);
    auto* restart = button(QStringLiteral("RESTART"), QStringLiteral("restartButton"), QStringLiteral("arrow.clockwise"), online);
    connect(restart, &QPushButton::clicked, this, [this] { manager_.restartDaemon(); });
    onlineButtons->addWidget(restart);
    onlineButtons->addStretch();
    onlineLayout->addLayout(onlineButtons);
    onlineLayout->addStretch();
    daemonStack_->addWidget(online);
    return panel;
}

void ClaudeMonitorView::refreshDaemonPanel()
{
    const bool connected = manager_.isConnected();
    daemonStack_->setCurrentIndex(connected ? 1 : 0);
    offlineHint_->setText(DaemonLauncher::isInstalled(manager_.executablePath())
                              ? QStringLiteral("Daemon ist installiert aber nicht aktiv.")
                              : QStringLiteral("Binary nicht gefunden.\nBitte builden und installieren."));
    const auto& error = manager_.daemonStartError();
    startError_->setVisible(error.has_value());
    startError_->setText(error.value_or(QString()));
    const bool starting = manager_.isDaemonStarting();
    startButton_->setText(starting ? QStringLiteral("STARTING...") : QStringLiteral("START DAEMON"));
    startButton_->setEnabled(!starting);
    startProgress_->setVisible(starting);

    const auto& status = manager_.daemonStatus();
    statusValue_->setText(status ? status->status.toUpper() : QStringLiteral("-"));
    uptimeValue_->setText(status ? SessionFigures::uptimeText(status->uptimeSeconds) : QStringLiteral("-"));
    sessionsValue_->setText(status ? QStringLiteral("%1/%2").arg(status->activeSessions).arg(status->maxSessions)
                                   : QStringLiteral("-"));
    pidValue_->setText(status ? QString::number(status->pid) : QStringLiteral("-"));
}

// ---- 3. voice control

QWidget* ClaudeMonitorView::buildVoicePanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = card(this, &layout);
    layout->addWidget(textLabel(QStringLiteral("VOICE CONTROL"), QStringLiteral("sectionTitle"), panel));

    auto* ttsRow = new QHBoxLayout;
    ttsButton_ = button(QString(), QStringLiteral("ttsButton"), QString(), panel);
    connect(ttsButton_, &QPushButton::clicked, this, [this] { voice_.setTTS(std::nullopt); });
    ttsRow->addWidget(ttsButton_);
    ttsIcon_ = new QLabel(panel);
    ttsIcon_->setFixedSize(14, 14);
    ttsRow->addWidget(ttsIcon_);
    ttsState_ = textLabel(QString(), QStringLiteral("hint"), panel);
    ttsState_->setObjectName(QStringLiteral("ttsState"));
    ttsRow->addWidget(ttsState_);
    ttsRow->addStretch();
    devicePicker_ = new QComboBox(panel);
    devicePicker_->setObjectName(QStringLiteral("devicePicker"));
    devicePicker_->setMinimumWidth(150);
    connect(devicePicker_, &QComboBox::activated, this,
            [this](int index) { voice_.selectAirPlayDevice(devicePicker_->itemData(index).toString()); });
    ttsRow->addWidget(devicePicker_);
    layout->addLayout(ttsRow);

    terminalBox_ = new QWidget(panel);
    terminalBox_->setObjectName(QStringLiteral("terminalBox"));
    auto* terminalRow = new QHBoxLayout(terminalBox_);
    terminalRow->setContentsMargins(0, 0, 0, 0);
    terminalRow->addWidget(symbolLabel(QStringLiteral("terminal.fill"), 14, green, terminalBox_));
    terminalLabel_ = textLabel(QString(), QStringLiteral("terminalLabel"), terminalBox_);
    terminalRow->addWidget(terminalLabel_);
    auto* disconnect = button(QStringLiteral("TRENNEN"), QStringLiteral("disconnectTerminalButton"), QString(), terminalBox_);
    connect(disconnect, &QPushButton::clicked, this, [this] { voice_.stopTerminalSession(); });
    terminalRow->addWidget(disconnect);
    terminalRow->addStretch();
    terminalRow->addWidget(textLabel(QStringLiteral("TTS Rueckkanal aktiv"), QStringLiteral("hint"), terminalBox_));
    backChannelSwitch_ = new ToggleSwitch(terminalBox_);
    backChannelSwitch_->setObjectName(QStringLiteral("backChannelSwitch"));
    connect(backChannelSwitch_, &ToggleSwitch::clicked, this,
            [this] { voice_.setTerminalMonitorEnabled(!manager_.terminalMonitorEnabled()); });
    terminalRow->addWidget(backChannelSwitch_);
    layout->addWidget(terminalBox_);

    recognizedText_ = textLabel(QString(), QStringLiteral("recognizedText"), panel);
    recognizedText_->setWordWrap(true);
    layout->addWidget(recognizedText_);
    auto* micRow = new QHBoxLayout;
    micButton_ = button(QString(), QStringLiteral("micButton"), QString(), panel);
    micButton_->setIconSize(QSize(14, 14));
    connect(micButton_, &QPushButton::clicked, this, &ClaudeMonitorView::microphonePressed);
    micRow->addWidget(micButton_);
    micHint_ = textLabel(QStringLiteral("Starte erst eine Terminal Session"), QStringLiteral("hint"), panel);
    micHint_->setObjectName(QStringLiteral("micHint"));
    micRow->addWidget(micHint_);
    micRow->addStretch();
    layout->addLayout(micRow);

    statusLine_ = new QWidget(panel);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setAttribute(Qt::WA_StyledBackground);
    auto* statusRow = new QHBoxLayout(statusLine_);
    statusRow->setContentsMargins(8, 6, 8, 6);
    statusIcon_ = new QLabel(statusLine_);
    statusIcon_->setFixedSize(14, 14);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusProgress_ = new QProgressBar(statusLine_);
    statusProgress_->setRange(0, 0);
    statusProgress_->setTextVisible(false);
    statusProgress_->setFixedWidth(30);
    statusRow->addWidget(statusProgress_, 0, Qt::AlignTop);
    statusText_ = textLabel(QString(), QStringLiteral("statusText"), statusLine_);
    statusText_->setWordWrap(true);
    statusRow->addWidget(statusText_, 1);
    layout->addWidget(statusLine_);

    optionButtons_ = new QWidget(panel);
    optionButtons_->setObjectName(QStringLiteral("optionButtons"));
    auto* optionsLayout = new QHBoxLayout(optionButtons_);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(optionButtons_);
    return panel;
}

void ClaudeMonitorView::refreshVoice()
{
    const bool tts = manager_.ttsEnabled();
    ttsButton_->setText(tts ? QStringLiteral("TTS AN") : QStringLiteral("TTS AUS"));
    ttsIcon_->setPixmap(SymbolIcons::pixmap(tts ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill"),
                                            14, tts ? green : grey));
    ttsState_->setText(tts ? QStringLiteral("TTS Aktiv") : QStringLiteral("TTS Aus"));

    {
        const QSignalBlocker blocker(devicePicker_);
        devicePicker_->clear();
        devicePicker_->addItem(QStringLiteral("Standard-Ausgabe"), QStringLiteral("default"));
        for (const QString& device : manager_.availableAirPlayDevices())
            devicePicker_->addItem(device, device);
        const int current = devicePicker_->findData(manager_.selectedAirPlayDevice().value_or(QStringLiteral("default")));
        devicePicker_->setCurrentIndex(std::max(0, current));
    }

    const bool terminal = manager_.terminalSessionActive() && manager_.terminalRepoPath().has_value();
    terminalBox_->setVisible(terminal);
    terminalLabel_->setText(terminal ? QStringLiteral("Terminal: ") + lastComponent(*manager_.terminalRepoPath()) : QString());
    backChannelSwitch_->setOn(manager_.terminalMonitorEnabled());
}

void ClaudeMonitorView::refreshMicrophone()
{
    const bool listening = speechEngine_->isListening();
    const QString text = speechEngine_->recognizedText();
    recognizedText_->setVisible(listening && !text.isEmpty());
    recognizedText_->setText(text);
    micButton_->setText(listening ? QStringLiteral("HOERT ZU...") : QStringLiteral("MIKROFON"));
    micButton_->setIcon(SymbolIcons::icon(listening ? QStringLiteral("mic.fill") : QStringLiteral("mic.slash.fill")));
    micButton_->setProperty("listening", listening);
    micButton_->style()->unpolish(micButton_);
    micButton_->style()->polish(micButton_);
    micHint_->setVisible(!manager_.terminalSessionActive() && !listening);
}

void ClaudeMonitorView::microphonePressed()
{
    if (speechEngine_->isListening())
        speechEngine_->finish();
    else
        speechEngine_->startListening();
}

void ClaudeMonitorView::refreshStatusLine()
{
    const AppConversationState& state = manager_.conversationState();
    using Kind = AppConversationState::Kind;
    statusLine_->setVisible(state.kind != Kind::idle);
    statusProgress_->setVisible(state.kind == Kind::processing);
    statusIcon_->setVisible(state.kind != Kind::processing);
    QString symbol;
    QString text;
    QString tint = QStringLiteral("transparent");
    QColor color = dim;
    switch (state.kind) {
    case Kind::waitingForInput:
        symbol = QStringLiteral("questionmark.circle.fill");
        text = state.question;
        tint = QStringLiteral("rgba(255,159,10,40)");
        color = orange;
        break;
    case Kind::completed:
        symbol = QStringLiteral("checkmark.circle.fill");
        text = state.summary;
        tint = QStringLiteral("rgba(52,199,89,40)");
        color = green;
        break;
    case Kind::error:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        text = QStringLiteral("Fehler: ") + state.message;
        tint = QStringLiteral("rgba(255,69,58,45)");
        color = red;
        break;
    case Kind::processing:
        text = QStringLiteral("Verarbeitet...");
        break;
    case Kind::idle:
        break;
    }
    statusLine_->setProperty("state", int(state.kind));
    statusLine_->setStyleSheet(QStringLiteral("#statusLine { background: %1; border-radius: 6px; }").arg(tint));
    if (!symbol.isEmpty())
        statusIcon_->setPixmap(SymbolIcons::pixmap(symbol, 14, color));
    // At most three lines.
    const QFontMetrics metrics(statusText_->font());
    statusText_->setMaximumHeight(metrics.lineSpacing() * 3 + 2);
    statusText_->setText(text);

    QLayout* options = optionButtons_->layout();
    clearLayout(options);
    const bool showOptions = state.kind == Kind::waitingForInput && !state.options.isEmpty();
    optionButtons_->setVisible(showOptions);
    if (showOptions) {
        for (const QString& option : state.options) {
            auto* b = button(option, QStringLiteral("optionButton"), QString(), optionButtons_);
            connect(b, &QPushButton::clicked, this, [this, option] { voice_.sendVoiceInput(option); });
            options->addWidget(b);
        }
        static_cast<QHBoxLayout*>(options)->addStretch();
    }
}

// ---- 4. conversation

QWidget* ClaudeMonitorView::buildConversation()
{
    QVBoxLayout* layout = nullptr;
    conversationBlock_ = card(this, &layout);
    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("KONVERSATION"), QStringLiteral("sectionTitle"), conversationBlock_));
    header->addStretch();
    auto* clear = new QToolButton(conversationBlock_);
    clear->setObjectName(QStringLiteral("clearConversationButton"));
    clear->setIcon(SymbolIcons::icon(QStringLiteral("trash"), dim));
    clear->setCursor(Qt::PointingHandCursor);
    connect(clear, &QToolButton::clicked, this, [this] { manager_.clearConversation(); });
    header->addWidget(clear);
    layout->addLayout(header);
    conversationArea_ = listArea(conversationBlock_, &conversationRows_, QStringLiteral("conversationList"));
    layout->addWidget(conversationArea_);
    conversationBlock_->setVisible(showConversation_);
    return conversationBlock_;
}

void ClaudeMonitorView::refreshConversation()
{
    const QList<AppConversationEntry>& entries = manager_.conversationEntries();
    clearLayout(conversationRows_);
    if (entries.isEmpty())
        conversationRows_->addWidget(textLabel(QStringLiteral("KEINE NACHRICHTEN"), QStringLiteral("hint"), conversationArea_));
    for (const AppConversationEntry& entry : entries) {
        QString head = colored(speakerLabel(entry.speaker), speakerColor(entry.speaker));
        if (entry.toolName)
            head += QLatin1Char(' ') + colored(QStringLiteral("(") + *entry.toolName + QLatin1Char(')'), dim);
        head += QLatin1Char(' ') + colored(entry.timestamp.toString(QStringLiteral("HH:mm:ss")), QColor(255, 255, 255, 90));
        auto* row = textLabel(head + QStringLiteral("<br>") + entry.text.toHtmlEscaped(), QStringLiteral("conversationRow"),
                              conversationArea_);
        row->setTextFormat(Qt::RichText);
        row->setWordWrap(true);
        conversationRows_->addWidget(row);
    }
    conversationRows_->addStretch();
    if (autoScroll_ && entries.size() != shownEntryCount_)
        scrollToBottom(conversationArea_);
    shownEntryCount_ = entries.size();
}

void ClaudeMonitorView::scrollToBottom(QScrollArea* area)
{
    // Once the new rows are laid out: a short ease-out to the end.
    QPointer<QScrollArea> target(area);
    QMetaObject::invokeMethod(this, [target] {
        if (!target)
            return;
        QScrollBar* bar = target->verticalScrollBar();
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(100);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }, Qt::QueuedConnection);
}

// ---- 5. sessions

QWidget* ClaudeMonitorView::buildSessions()
{
    QVBoxLayout* layout = nullptr;
    QWidget* block = card(this, &layout);
    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("SESSIONS"), QStringLiteral("sectionTitle"), block));
    header->addStretch();
    newSessionButton_ = new QToolButton(block);
    newSessionButton_->setObjectName(QStringLiteral("newSessionButton"));
    newSessionButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newSessionButton_->setIconSize(QSize(12, 12));
    newSessionButton_->setCursor(Qt::PointingHandCursor);
    connect(newSessionButton_, &QToolButton::clicked, this, &ClaudeMonitorView::toggleStartSession);
    header->addWidget(newSessionButton_);
    layout->addLayout(header);

    newSessionForm_ = new QWidget(block);
    newSessionForm_->setObjectName(QStringLiteral("newSessionForm"));
    auto* form = new QVBoxLayout(newSessionForm_);
    form->setContentsMargins(0, 0, 0, 0);
    auto* explanation = textLabel(
        QStringLiteral("Öffnet Terminal.app mit Claude Code. Du kannst per Tastatur oder Mikrofon interagieren."),
        QStringLiteral("hint"), newSessionForm_);
    explanation->setWordWrap(true);
    form->addWidget(explanation);
    form->addWidget(textLabel(QStringLiteral("REPO PFAD"), QStringLiteral("valueCaption"), newSessionForm_));
    auto* pathRow = new QHBoxLayout;
    repoPathField_ = new QLineEdit(newSessionForm_);
    repoPathField_->setObjectName(QStringLiteral("repoPathField"));
    repoPathField_->setPlaceholderText(QStringLiteral("/pfad/zum/repo"));
    connect(repoPathField_, &QLineEdit::textChanged, this, [this](const QString& text) { newSessionRepoPath_ = text; });
    pathRow->addWidget(repoPathField_, 1);
    auto* folder = new QToolButton(newSessionForm_);
    folder->setObjectName(QStringLiteral("chooseFolderButton"));
    folder->setIcon(SymbolIcons::icon(QStringLiteral("folder")));
    folder->setCursor(Qt::PointingHandCursor);
    connect(folder, &QToolButton::clicked, this, &ClaudeMonitorView::chooseFolder);
    pathRow->addWidget(folder);
    form->addLayout(pathRow);
    auto* open = button(QStringLiteral("TERMINAL ÖFFNEN"), QStringLiteral("openTerminalButton"),
                        QStringLiteral("terminal.fill"), newSessionForm_);
    connect(open, &QPushButton::clicked, this, &ClaudeMonitorView::openTerminalPressed);
    form->addWidget(open, 0, Qt::AlignLeft);
    layout->addWidget(newSessionForm_);

    auto* list = new QWidget(block);
    list->setObjectName(QStringLiteral("sessionList"));
    sessionRows_ = new QVBoxLayout(list);
    sessionRows_->setContentsMargins(0, 0, 0, 0);
    sessionRows_->setSpacing(4);
    layout->addWidget(list);

    toggleStartSession();
    toggleStartSession();
    return block;
}

void ClaudeMonitorView::toggleStartSession()
{
    showStartSession_ = !showStartSession_;
    newSessionForm_->setVisible(showStartSession_);
    newSessionButton_->setText(showStartSession_ ? QStringLiteral("ABBRECHEN") : QStringLiteral("NEUE SESSION"));
    newSessionButton_->setIcon(showStartSession_ ? QIcon() : SymbolIcons::icon(QStringLiteral("plus")));
}

void ClaudeMonitorView::chooseFolder()
{
    const QString path = chooseDirectory_(this);
    if (!path.isEmpty())
        repoPathField_->setText(path);
}

void ClaudeMonitorView::openTerminalPressed()
{
    if (newSessionRepoPath_.isEmpty())
        return;
    voice_.startTerminalSession(newSessionRepoPath_);
    if (showStartSession_)
        toggleStartSession();
}

void ClaudeMonitorView::refreshSessions()
{
    clearLayout(sessionRows_);
    const QList<ClaudeSessionInfo>& sessions = manager_.sessions();
    if (sessions.isEmpty()) {
        auto* none = textLabel(QStringLiteral("KEINE AKTIVEN SESSIONS"), QStringLiteral("hint"), this);
        none->setObjectName(QStringLiteral("noSessions"));
        sessionRows_->addWidget(none);
        sessionRows_->addWidget(textLabel(QStringLiteral("Starte eine neue Session mit dem + Button"), QStringLiteral("hint"), this));
        return;
    }
    const QDateTime now = clock_.now();
    for (const ClaudeSessionInfo& session : sessions) {
        auto* row = new QPushButton(this);
        row->setObjectName(QStringLiteral("sessionRow"));
        row->setProperty("sessionId", session.id);
        row->setProperty("selected", manager_.selectedSessionId() == session.id);
        row->setCursor(Qt::PointingHandCursor);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 6, 8, 6);
        auto* marker = new QLabel(row);
        marker->setFixedSize(8, 8);
        marker->setStyleSheet(QStringLiteral("border-radius: 4px; background: %1;").arg(statusColor(session.status).name()));
        rowLayout->addWidget(marker, 0, Qt::AlignTop);
        QStringList tools;
        const auto sorted = SessionFigures::sortedTools(session);
        for (qsizetype i = 0; i < std::min<qsizetype>(3, sorted.size()); ++i)
            tools.append(QStringLiteral("%1(%2)").arg(sorted[i].first).arg(sorted[i].second));
        auto* text = textLabel(QString(), QStringLiteral("sessionText"), row);
        text->setTextFormat(Qt::RichText);
        text->setText(QStringLiteral("<b>%1</b> %2<br>%3 %4 %5")
                          .arg(lastComponent(session.repoPath).toHtmlEscaped(),
                               colored(QStringLiteral("— \"") + promptExcerpt(session.prompt) + QLatin1Char('"'), dim),
                               colored(session.status.toUpper(), statusColor(session.status)),
                               colored(SessionFigures::elapsedText(session, now), dim),
                               colored(tools.join(QLatin1Char(' ')), QColor(Theme::cyan))));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(text, 1);
        if (session.isRunning()) {
            auto* stop = button(QStringLiteral("STOP"), QStringLiteral("stopSessionButton"), QString(), row);
            const QString id = session.id;
            connect(stop, &QPushButton::clicked, this,
                    [this, id] { manager_.sendCommand(CommandName::stopSession, {{QStringLiteral("sessionId"), id}}); });
            rowLayout->addWidget(stop, 0, Qt::AlignVCenter);
        }
        row->setMinimumHeight(rowLayout->sizeHint().height());
        const QString id = session.id;
        connect(row, &QPushButton::clicked, this, [this, id] {
            manager_.setSelectedSessionId(manager_.selectedSessionId() == id ? std::nullopt : std::optional<QString>(id));
        });
        sessionRows_->addWidget(row);
    }
}

// ---- 6. logs

QWidget* ClaudeMonitorView::buildLogs()
{
    QVBoxLayout* layout = nullptr;
    QWidget* block = card(this, &layout);
    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("LOGS"), QStringLiteral("sectionTitle"), block));
    header->addStretch();
    for (ClaudeSessionManager::LogFilter filter : ClaudeSessionManager::allLogFilters()) {
        const QString label = ClaudeSessionManager::label(filter).toUpper();
        auto* b = new QPushButton(label, block);
        b->setObjectName(QStringLiteral("logFilter-") + label);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, filter] { manager_.setLogFilter(filter); });
        logFilterButtons_.append(b);
        header->addWidget(b);
    }
    auto* clear = new QToolButton(block);
    clear->setObjectName(QStringLiteral("clearLogsButton"));
    clear->setIcon(SymbolIcons::icon(QStringLiteral("trash"), dim));
    clear->setCursor(Qt::PointingHandCursor);
    connect(clear, &QToolButton::clicked, this, [this] { manager_.clearLogEntries(); });
    header->addWidget(clear);
    layout->addLayout(header);
    logArea_ = listArea(block, &logRows_, QStringLiteral("logList"));
    layout->addWidget(logArea_);
    return block;
}

void ClaudeMonitorView::refreshLogs()
{
    const QList<ClaudeSessionManager::LogFilter> filters = ClaudeSessionManager::allLogFilters();
    for (qsizetype i = 0; i < filters.size(); ++i)
        logFilterButtons_[i]->setChecked(filters[i] == manager_.logFilter());
    clearLayout(logRows_);
    const QList<LogEntryInfo> logs = manager_.filteredLogs();
    if (logs.isEmpty())
        logRows_->addWidget(textLabel(QStringLiteral("WAITING FOR LOGS..."), QStringLiteral("hint"), logArea_));
    for (const LogEntryInfo& entry : logs) {
        auto* row = textLabel(QString(), QStringLiteral("logRow"), logArea_);
        row->setTextFormat(Qt::RichText);
        row->setWordWrap(true);
        row->setText(QStringLiteral("%1 %2 %3")
                         .arg(colored(entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss")), QColor(255, 255, 255, 90)),
                              colored(QStringLiteral("[") + entry.level + QLatin1Char(']'), levelColor(entry.level)),
                              entry.message.toHtmlEscaped()));
        logRows_->addWidget(row);
    }
    logRows_->addStretch();
    if (autoScroll_ && logs.size() != shownLogCount_)
        scrollToBottom(logArea_);
    shownLogCount_ = logs.size();
}

// ---- 7. tool usage

QWidget* ClaudeMonitorView::buildToolUsage()
{
    QVBoxLayout* layout = nullptr;
    toolUsage_ = card(this, &layout);
    toolUsage_->setProperty("block", QStringLiteral("toolUsage"));
    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("TOOL USAGE"), QStringLiteral("sectionTitle"), toolUsage_));
    header->addStretch();
    toolCalls_ = textLabel(QString(), QStringLiteral("toolCalls"), toolUsage_);
    header->addWidget(toolCalls_);
    toolElapsed_ = textLabel(QString(), QStringLiteral("toolElapsed"), toolUsage_);
    header->addWidget(toolElapsed_);
    layout->addLayout(header);
    toolRows_ = new QVBoxLayout;
    toolRows_->setSpacing(3);
    layout->addLayout(toolRows_);
    return toolUsage_;
}

void ClaudeMonitorView::refreshToolUsage()
{
    std::optional<ClaudeSessionInfo> shown;
    for (const ClaudeSessionInfo& session : manager_.sessions()) {
        if (manager_.selectedSessionId() == session.id)
            shown = session;
    }
    if (!shown && !manager_.activeSessions().isEmpty())
        shown = manager_.activeSessions().first();
    toolUsage_->setVisible(shown.has_value());
    clearLayout(toolRows_);
    if (!shown)
        return;
    toolUsage_->setProperty("sessionId", shown->id);
    toolCalls_->setText(QStringLiteral("%1 CALLS").arg(SessionFigures::totalToolCalls(*shown)));
    toolElapsed_->setText(QStringLiteral("| ") + SessionFigures::elapsedText(*shown, clock_.now()));
    const auto tools = SessionFigures::sortedTools(*shown);
    if (tools.isEmpty()) {
        toolRows_->addWidget(textLabel(QStringLiteral("NOCH KEINE TOOLS"), QStringLiteral("hint"), toolUsage_));
        return;
    }
    const qint64 largest = std::max<qint64>(1, tools.first().second);
    for (const auto& [name, count] : tools) {
        auto* row = new QWidget(toolUsage_);
        row->setObjectName(QStringLiteral("toolRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* nameLabel = textLabel(name, QStringLiteral("toolName"), row);
        nameLabel->setFixedWidth(nameLabel->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 10);
        rowLayout->addWidget(nameLabel);
        auto* bar = new QProgressBar(row);
        bar->setObjectName(QStringLiteral("toolBar"));
        bar->setTextVisible(false);
        bar->setRange(0, int(std::min<qint64>(largest, INT_MAX)));
        bar->setValue(int(std::min<qint64>(count, INT_MAX)));
        rowLayout->addWidget(bar, 1);
        rowLayout->addWidget(textLabel(QString::number(count), QStringLiteral("toolCount"), row));
        toolRows_->addWidget(row);
    }
}

// ---- 8. footer

QWidget* ClaudeMonitorView::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    footerCounts_ = textLabel(QString(), QStringLiteral("hint"), footer);
    footerCounts_->setObjectName(QStringLiteral("footerCounts"));
    row->addWidget(footerCounts_);
    row->addStretch();
    auto* version = textLabel(QStringLiteral("v2.0.0"), QStringLiteral("hint"), footer);
    version->setObjectName(QStringLiteral("footerVersion"));
    row->addWidget(version);
    return footer;
}

void ClaudeMonitorView::refreshFooter()
{
    footerCounts_->setText(QStringLiteral("%1 SESSIONS | %2 LOGS").arg(manager_.sessions().size()).arg(manager_.logEntries().size()));
}
