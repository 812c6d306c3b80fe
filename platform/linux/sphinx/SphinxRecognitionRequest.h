#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/linux/sphinx/SphinxAudioConverter.h"

#include <functional>
#include <memory>
#include <optional>

class SphinxDecoder;

// One utterance of a SphinxDecoder. append() runs on the capture thread and
// decodes there; results go to the sink, which is only called with the
// decoder's lock held, so detaching under that lock stops every delivery.
class SphinxRecognitionRequest final : public SpeechRecognitionRequest {
public:
    using Sink = std::function<void(const std::optional<SpeechRecognitionResult>&,
                                    const std::optional<SpeechRecognitionError>&)>;

    SphinxRecognitionRequest(std::shared_ptr<SphinxDecoder> decoder, SpeechRecognizer::RequestOptions options);
    ~SphinxRecognitionRequest() override;

    void append(const AudioBuffer& buffer) override;
    void endAudio() override;

    const SpeechRecognizer::RequestOptions& options() const { return options_; }
    SphinxDecoder& decoder() { return *decoder_; }

    // With the decoder locked, search already set: starts the utterance and
    // reports to sink from now on. Reports an error to sink on failure.
    void beginLocked(Sink sink);
    // With the decoder locked: no more reports; the utterance ends unreported.
    void detachLocked();

private:
    enum class Phase { waiting, running, ended };

    void failLocked(int code, const QString& description);

    std::shared_ptr<SphinxDecoder> decoder_;
    SpeechRecognizer::RequestOptions options_;
    // Guarded by the decoder's lock:
    Phase phase_ = Phase::waiting;
    bool audioEnded_ = false;
    Sink sink_;
    QString lastHypothesis_;
    SphinxAudioConverter converter_;
};
