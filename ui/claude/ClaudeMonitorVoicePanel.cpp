#include "ui/claude/ClaudeMonitorVoicePanel.h"

#include "claude/DaemonClient.h"
#include "claude/TerminalSessionController.h"
#include "ui/SymbolIcons.h"
#include "ui/ToggleSwitch.h"
#include "ui/claude/ClaudeMonitorMicrophoneArea.h"
#include "ui/claude/ClaudeMonitorParts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace ClaudeMonitorParts;

ClaudeMonitorVoicePanel::ClaudeMonitorVoicePanel(DaemonClient& daemon, TerminalSessionController& terminal,
                                                 ClaudeConversation& conversation, VoiceInputController& voice,
                                                 QWidget* parent)
    : ClaudeMonitorCard(parent)
    , daemon_(daemon)
    , terminal_(terminal)
{
    QVBoxLayout* layout = cardLayout();
    layout->addWidget(textLabel(QStringLiteral("VOICE CONTROL"), QStringLiteral("sectionTitle"), this));

    auto* ttsRow = new QHBoxLayout;
    ttsButton_ = button(QString(), QStringLiteral("ttsButton"), QString(), this);
    connect(ttsButton_, &QPushButton::clicked, this, [this] { terminal_.setTTS(std::nullopt); });
    ttsRow->addWidget(ttsButton_);
    ttsIcon_ = new QLabel(this);
    ttsIcon_->setFixedSize(14, 14);
    ttsRow->addWidget(ttsIcon_);
    ttsState_ = textLabel(QString(), QStringLiteral("hint"), this);
    ttsState_->setObjectName(QStringLiteral("ttsState"));
    ttsRow->addWidget(ttsState_);
    ttsRow->addStretch();
    devicePicker_ = new QComboBox(this);
    devicePicker_->setObjectName(QStringLiteral("devicePicker"));
    devicePicker_->setMinimumWidth(150);
    connect(devicePicker_, &QComboBox::activated, this,
            [this](int index) { terminal_.selectSpeechDevice(devicePicker_->itemData(index).toString()); });
    ttsRow->addWidget(devicePicker_);
    layout->addLayout(ttsRow);

    terminalBox_ = new QWidget(this);
    terminalBox_->setObjectName(QStringLiteral("terminalBox"));
    auto* terminalRow = new QHBoxLayout(terminalBox_);
    terminalRow->setContentsMargins(0, 0, 0, 0);
    terminalRow->addWidget(symbolLabel(QStringLiteral("terminal.fill"), 14, green, terminalBox_));
    terminalLabel_ = textLabel(QString(), QStringLiteral("terminalLabel"), terminalBox_);
    terminalRow->addWidget(terminalLabel_);
    auto* disconnect = button(QStringLiteral("TRENNEN"), QStringLiteral("disconnectTerminalButton"), QString(), terminalBox_);
    connect(disconnect, &QPushButton::clicked, this, [this] { terminal_.stopTerminalSession(); });
    terminalRow->addWidget(disconnect);
    terminalRow->addStretch();
    terminalRow->addWidget(textLabel(QStringLiteral("TTS-Rückkanal aktiv"), QStringLiteral("hint"), terminalBox_));
    backChannelSwitch_ = new ToggleSwitch(terminalBox_);
    backChannelSwitch_->setObjectName(QStringLiteral("backChannelSwitch"));
    connect(backChannelSwitch_, &ToggleSwitch::clicked, this,
            [this] { terminal_.setTerminalMonitorEnabled(!terminal_.terminalMonitorEnabled()); });
    terminalRow->addWidget(backChannelSwitch_);
    layout->addWidget(terminalBox_);

    microphone_ = new ClaudeMonitorMicrophoneArea(conversation, terminal_, voice, this);
    layout->addWidget(microphone_);

    connect(&daemon_, &DaemonClient::availableSpeechDevicesChanged, this, &ClaudeMonitorVoicePanel::refreshOutput);
    for (auto signal : {&TerminalSessionController::ttsEnabledChanged, &TerminalSessionController::selectedSpeechDeviceChanged,
                        &TerminalSessionController::terminalRepoPathChanged,
                        &TerminalSessionController::terminalSessionActiveChanged,
                        &TerminalSessionController::terminalMonitorEnabledChanged})
        connect(&terminal_, signal, this, &ClaudeMonitorVoicePanel::refreshOutput);
    refreshOutput();
}

void ClaudeMonitorVoicePanel::refresh()
{
    refreshOutput();
    microphone_->refresh();
}

void ClaudeMonitorVoicePanel::refreshOutput()
{
    const bool tts = terminal_.ttsEnabled();
    ttsButton_->setText(tts ? QStringLiteral("TTS AN") : QStringLiteral("TTS AUS"));
    ttsIcon_->setPixmap(SymbolIcons::pixmap(tts ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill"),
                                            14, tts ? green : grey));
    ttsState_->setText(tts ? QStringLiteral("TTS Aktiv") : QStringLiteral("TTS Aus"));

    {
        const QSignalBlocker blocker(devicePicker_);
        devicePicker_->clear();
        devicePicker_->addItem(QStringLiteral("Standard-Ausgabe"), QStringLiteral("default"));
        for (const QString& device : daemon_.availableSpeechDevices())
            devicePicker_->addItem(device, device);
        const int current = devicePicker_->findData(terminal_.selectedSpeechDevice().value_or(QStringLiteral("default")));
        devicePicker_->setCurrentIndex(std::max(0, current));
    }

    const bool terminal = terminal_.terminalSessionActive() && terminal_.terminalRepoPath().has_value();
    terminalBox_->setVisible(terminal);
    terminalLabel_->setText(terminal ? QStringLiteral("Terminal: ") + lastComponent(*terminal_.terminalRepoPath()) : QString());
    backChannelSwitch_->setOn(terminal_.terminalMonitorEnabled());
}
