#include "claude/VoiceInputController.h"

#include "claude/ClaudeConversation.h"
#include "claude/DaemonClient.h"
#include "claude/TerminalSessionController.h"
#include "platform/Clock.h"
#include "platform/Log.h"

VoiceInputController::VoiceInputController(Services services, QObject* parent)
    : QObject(parent)
    , clock_(services.clock)
    , terminal_(services.terminal)
    , daemon_(services.daemon)
    , conversation_(services.conversation)
    , speechEngine_(std::make_unique<SpeechRecognitionEngine>(services.recognizers, std::move(services.createAudioInput),
                                                              services.clock))
{
    speechEngine_->setOnResult([this](const QString& text) { sendVoiceInput(text); });
}

VoiceInputController::~VoiceInputController() = default;

bool VoiceInputController::sendVoiceInput(const QString& text)
{
    if (terminal_.terminalSessionActive()) {
        terminal_.sendVoiceInputToTerminal(text);
        return true;
    }
    const QList<ClaudeSessionInfo> active = daemon_.activeSessions();
    if (active.isEmpty()) {
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] No active session for voice input");
        return false;
    }
    AppConversationEntry entry;
    entry.speaker = AppConversationEntry::Speaker::user;
    entry.text = text;
    entry.timestamp = clock_.now();
    conversation_.appendConversationEntry(entry);
    return daemon_.sendInput(active.first().id, text);
}
