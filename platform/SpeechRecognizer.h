#pragma once

#include "platform/AudioInput.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Error codes a recognition task reports. The wake-word engine ignores the two
// routine ones (cancelled, noSpeechDetected); every other code is logged.
namespace SpeechRecognitionErrorCode {
inline constexpr int cancelled = 1;          // the task was cancelled before it finished
inline constexpr int noSpeechDetected = 2;   // the audio ended and nothing was recognised
inline constexpr int audioConversion = 10;   // the audio could not be converted for the decoder
inline constexpr int decoderFailed = 11;     // the decoder rejected the audio or the utterance
inline constexpr int phraseSetupFailed = 12; // the phrases to spot could not be set up
inline constexpr int serviceFailed = 20;     // the transcription service failed or could not be reached
} // namespace SpeechRecognitionErrorCode

struct SpeechRecognitionError {
    int code = 0;
    QString description;
};

struct SpeechRecognitionResult {
    QString transcript;  // the best transcription so far
    bool isFinal = false;
};

// Audio for one recognition: appended from the capture thread, ended from the
// main thread. Both may run at the same time; the implementation serialises them.
class SpeechRecognitionRequest {
public:
    virtual ~SpeechRecognitionRequest() = default;
    // Any rate and channel count; channel 0 is recognised.
    virtual void append(const AudioBuffer& buffer) = 0;
    // No more audio comes; later appends are dropped.
    virtual void endAudio() = 0;
};

// A running recognition; destroying it cancels it.
class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    // No result or error is delivered after cancel() returns.
    virtual void cancel() = 0;
};

// A recognizer for one locale.
class SpeechRecognizer {
public:
    struct RequestOptions {
        bool shouldReportPartialResults = true;
        bool requiresOnDeviceRecognition = false;
        // Phrases the audio is expected to contain. A recognizer may listen for
        // exactly these (keyword spotting) and report only them in its transcript.
        QStringList contextualStrings;
    };
    // Called on the thread that created the task, with a result, an error or both.
    using ResultHandler =
        std::function<void(const std::optional<SpeechRecognitionResult>&, const std::optional<SpeechRecognitionError>&)>;

    virtual ~SpeechRecognizer() = default;

    virtual QString localeIdentifier() const = 0;
    // Whether it can recognise right now (its model is loaded).
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;

    virtual std::shared_ptr<SpeechRecognitionRequest> createRequest(const RequestOptions& options) = 0;
    // Starts recognising the request's audio. Never null; a failure arrives as an error.
    virtual std::unique_ptr<SpeechRecognitionTask> startTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                             ResultHandler onResult) = 0;
};

// Makes recognizers per locale. Recognition runs on this machine or with the
// user's own key: it needs no permission.
class SpeechRecognizerFactory {
public:
    virtual ~SpeechRecognizerFactory() = default;
    // Nothing when no recognizer exists for the locale (e.g. "de-DE").
    virtual std::unique_ptr<SpeechRecognizer> createRecognizer(const QString& localeIdentifier) = 0;
};
