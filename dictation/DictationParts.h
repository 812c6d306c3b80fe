#pragma once

#include <memory>

class AppSettings;
class ClipboardManager;
class ChatCompletionsClient;
class NotificationManager;
class RealtimeTranscriber;
struct DictationServices;

// The four collaborators dictation works with, made by the composition root and
// handed to the recording controller, which keeps the transcriber and gives the
// others to its transcript delivery.
struct DictationParts {
    std::unique_ptr<RealtimeTranscriber> realtimeTranscriber;
    std::unique_ptr<ClipboardManager> clipboardManager;
    std::unique_ptr<NotificationManager> notificationManager;
    std::unique_ptr<ChatCompletionsClient> chatClient;

    // The standard set over the platform services, made in this order.
    static DictationParts create(const AppSettings& settings, const DictationServices& services);

    DictationParts();
    DictationParts(DictationParts&&) noexcept;
    DictationParts& operator=(DictationParts&&) noexcept;
    ~DictationParts();
};
