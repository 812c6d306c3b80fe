#include "platform/linux/sphinx/SphinxRecognitionRequest.h"

#include "platform/Log.h"
#include "platform/linux/sphinx/SphinxDecoder.h"

SphinxRecognitionRequest::SphinxRecognitionRequest(std::shared_ptr<SphinxDecoder> decoder,
                                                   SpeechRecognizer::RequestOptions options)
    : decoder_(std::move(decoder))
    , options_(std::move(options))
{
}

SphinxRecognitionRequest::~SphinxRecognitionRequest()
{
    auto lock = decoder_->lock();
    detachLocked();
}

void SphinxRecognitionRequest::append(const AudioBuffer& buffer)
{
    auto lock = decoder_->lock();
    if (phase_ != Phase::running || audioEnded_)
        return;
    if (!decoder_->ownsUtterance(this)) {
        // Another request took the decoder over.
        phase_ = Phase::ended;
        return;
    }
    const std::vector<int16_t>* samples = nullptr;
    if (!converter_.convert(buffer, &samples)) {
        failLocked(SpeechRecognitionErrorCode::audioConversion,
                   QStringLiteral("cannot convert %1 Hz audio to %2 Hz")
                       .arg(buffer.format.sampleRate)
                       .arg(SphinxAudioConverter::kSampleRate));
        return;
    }
    if (samples->empty())
        return;
    if (!decoder_->process(samples->data(), samples->size())) {
        failLocked(SpeechRecognitionErrorCode::decoderFailed, QStringLiteral("the decoder rejected the audio"));
        return;
    }
    if (verifier_)
        keepRecent(*samples);
    else if (!options_.shouldReportPartialResults)
        return;
    const QString hypothesis = decoder_->hypothesis();
    if (hypothesis.isEmpty() || hypothesis == lastHypothesis_)
        return;
    lastHypothesis_ = hypothesis;
    if (verifier_ && !standsAfterVerification(lock))
        return;
    reportedHypothesis_ = hypothesis;
    if (sink_ && options_.shouldReportPartialResults)
        sink_(SpeechRecognitionResult{hypothesis, false}, std::nullopt);
}

void SphinxRecognitionRequest::keepRecent(const std::vector<int16_t>& samples)
{
    constexpr auto window = size_t(SphinxPhraseVerifier::kWindowSeconds * SphinxAudioConverter::kSampleRate);
    const auto keepLast = [](std::vector<int16_t>& kept) {
        if (kept.size() > window)
            kept.erase(kept.begin(), kept.end() - ptrdiff_t(window));
    };
    recent_.insert(recent_.end(), samples.begin(), samples.end());
    keepLast(recent_);
    if (suppressor_) {
        suppressor_->process(samples.data(), samples.size(), recentCleaned_);
        keepLast(recentCleaned_);
    }
}

bool SphinxRecognitionRequest::standsAfterVerification(std::unique_lock<std::mutex>& lock)
{
    // A judgement takes about a tenth of a second: the main thread may cancel
    // meanwhile. recent_ is the capture thread's, which is here, and the
    // phrases are fixed before the request begins.
    lock.unlock();
    const auto judgement = verifier_->judge({recent_.data(), recent_.size()},
                                            {recentCleaned_.data(), recentCleaned_.size()}, verifiedPhrases_);
    lock.lock();
    if (phase_ != Phase::running || audioEnded_ || !decoder_->ownsUtterance(this))
        return false;
    switch (judgement.verdict) {
    case SphinxPhraseVerifier::Verdict::confirmed:
        qCDebug(lcWakeWord).noquote() << QStringLiteral("[WAKE] spotted phrase confirmed; heard: \"%1\"").arg(judgement.heard);
        return true;
    case SphinxPhraseVerifier::Verdict::rejected:
        qCDebug(lcWakeWord).noquote() << QStringLiteral("[WAKE] spotted phrase not confirmed; heard: \"%1\"").arg(judgement.heard);
        return false;
    case SphinxPhraseVerifier::Verdict::unavailable:
        break;
    }
    // Without a second opinion the spotter alone decides, as it did before.
    qCWarning(lcWakeWord).noquote() << QStringLiteral("[WAKE] spotted phrase not checked: %1").arg(judgement.heard);
    return true;
}

void SphinxRecognitionRequest::endAudio()
{
    auto lock = decoder_->lock();
    if (audioEnded_)
        return;
    audioEnded_ = true;
    if (phase_ != Phase::running)
        return;
    phase_ = Phase::ended;
    if (!decoder_->endUtterance(this))
        return;
    // A verified search ends with what stood, not with every phrase spotted.
    const QString hypothesis = verifier_ ? reportedHypothesis_ : decoder_->hypothesis();
    if (!sink_)
        return;
    if (hypothesis.isEmpty())
        sink_(std::nullopt, SpeechRecognitionError{SpeechRecognitionErrorCode::noSpeechDetected,
                                                   QStringLiteral("No speech detected")});
    else
        sink_(SpeechRecognitionResult{hypothesis, true}, std::nullopt);
}

void SphinxRecognitionRequest::verifyWithLocked(std::shared_ptr<SphinxPhraseVerifier> verifier,
                                                QList<QStringList> phrasePhones)
{
    verifier_ = std::move(verifier);
    verifiedPhrases_ = std::move(phrasePhones);
    suppressor_ = std::make_unique<SphinxNoiseSuppressor>();
    if (!suppressor_->available()) {
        qCWarning(lcWakeWord).noquote()
            << QStringLiteral("[WAKE] noise suppression unavailable — spotted phrases are checked as recorded only");
        suppressor_.reset();
    }
}

void SphinxRecognitionRequest::beginLocked(Sink sink)
{
    sink_ = std::move(sink);
    if (phase_ != Phase::waiting || audioEnded_) {
        failLocked(SpeechRecognitionErrorCode::noSpeechDetected, QStringLiteral("The request has no audio"));
        return;
    }
    if (!decoder_->startUtterance(this)) {
        failLocked(SpeechRecognitionErrorCode::decoderFailed, QStringLiteral("the decoder cannot start an utterance"));
        return;
    }
    phase_ = Phase::running;
}

void SphinxRecognitionRequest::detachLocked()
{
    sink_ = nullptr;
    decoder_->endUtterance(this);
    phase_ = Phase::ended;
}

void SphinxRecognitionRequest::failLocked(int code, const QString& description)
{
    decoder_->endUtterance(this);
    phase_ = Phase::ended;
    if (sink_)
        sink_(std::nullopt, SpeechRecognitionError{code, description});
}
