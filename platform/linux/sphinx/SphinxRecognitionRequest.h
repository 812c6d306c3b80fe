#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/linux/sphinx/SphinxAudioConverter.h"
#include "platform/linux/sphinx/SphinxNoiseSuppressor.h"
#include "platform/linux/sphinx/SphinxPhraseVerifier.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class SphinxDecoder;

// One utterance of a SphinxDecoder. append() runs on the capture thread and
// decodes there; results go to the sink, which is only called with the
// decoder's lock held, so detaching under that lock stops every delivery.
// With a verifier, each newly spotted phrase is judged first, on the capture
// thread with the decoder unlocked, and reported only when it stands.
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

    // With the decoder locked, before beginLocked(): spotted phrases must pass the verifier.
    void verifyWithLocked(std::shared_ptr<SphinxPhraseVerifier> verifier, QList<QStringList> phrasePhones);
    // With the decoder locked, search already set: starts the utterance and
    // reports to sink from now on. Reports an error to sink on failure.
    void beginLocked(Sink sink);
    // With the decoder locked: no more reports; the utterance ends unreported.
    void detachLocked();

private:
    enum class Phase { waiting, running, ended };

    void failLocked(int code, const QString& description);
    void keepRecent(const std::vector<int16_t>& samples);
    // Unlocks the decoder while the verifier judges; true when the phrase stands
    // and this request still runs.
    bool standsAfterVerification(std::unique_lock<std::mutex>& lock);

    std::shared_ptr<SphinxDecoder> decoder_;
    SpeechRecognizer::RequestOptions options_;
    // Guarded by the decoder's lock:
    Phase phase_ = Phase::waiting;
    bool audioEnded_ = false;
    Sink sink_;
    QString lastHypothesis_;
    QString reportedHypothesis_;
    SphinxAudioConverter converter_;
    std::shared_ptr<SphinxPhraseVerifier> verifier_;
    QList<QStringList> verifiedPhrases_;  // each spotted form's phones
    // The last SphinxPhraseVerifier::kWindowSeconds of audio as recorded and
    // cleaned of steady noise, when verifying. Capture thread only.
    std::unique_ptr<SphinxNoiseSuppressor> suppressor_;
    std::vector<int16_t> recent_;
    std::vector<int16_t> recentCleaned_;
};
