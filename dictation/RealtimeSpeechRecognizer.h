#pragma once

#include "platform/SpeechRecognizer.h"

#include <functional>

class AppSettings;
class Clock;

// Spoken input through the Realtime transcription service dictation uses
// (same key, same client), for a locale that has no on-device model. The
// service only transcribes what was committed, so the text arrives once the
// request's audio has ended: as partial deltas, then one final result (empty
// when nothing was said). Failures arrive as serviceFailed errors.
class RealtimeSpeechRecognizer final : public SpeechRecognizer {
public:
    RealtimeSpeechRecognizer(QString localeIdentifier, const AppSettings& settings, std::function<QString()> apiKey,
                             Clock& clock);

    QString localeIdentifier() const override { return locale_; }
    // Whether the key and the service work shows at each start.
    bool isAvailable() const override { return true; }
    bool supportsOnDeviceRecognition() const override { return false; }

    std::shared_ptr<SpeechRecognitionRequest> createRequest(const RequestOptions& options) override;
    std::unique_ptr<SpeechRecognitionTask> startTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                     ResultHandler onResult) override;

private:
    QString locale_;
    const AppSettings& settings_;
    std::function<QString()> apiKey_;
    Clock& clock_;
};
