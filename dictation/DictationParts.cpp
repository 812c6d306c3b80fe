#include "dictation/DictationParts.h"

#include "dictation/DictationServices.h"
#include "dictation/ChatCompletionsClient.h"
#include "dictation/RealtimeTranscriber.h"
#include "system/ClipboardManager.h"
#include "system/NotificationManager.h"

DictationParts DictationParts::create(const AppSettings& settings, const DictationServices& services)
{
    DictationParts parts;
    parts.realtimeTranscriber = std::make_unique<RealtimeTranscriber>(settings, services.apiKeyProvider, services.clock);
    parts.clipboardManager = std::make_unique<ClipboardManager>(services.clipboard);
    // Asks for the notification permission as it is made.
    parts.notificationManager = std::make_unique<NotificationManager>(services.notifications);
    parts.chatClient = std::make_unique<ChatCompletionsClient>(settings, services.apiKeyProvider, services.clock);
    return parts;
}

DictationParts::DictationParts() = default;
DictationParts::DictationParts(DictationParts&&) noexcept = default;
DictationParts& DictationParts::operator=(DictationParts&&) noexcept = default;
DictationParts::~DictationParts() = default;
