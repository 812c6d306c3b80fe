#include "platform/linux/sphinx/SphinxRecognitionRequest.h"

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
    if (!options_.shouldReportPartialResults)
        return;
    const QString hypothesis = decoder_->hypothesis();
    if (!hypothesis.isEmpty() && hypothesis != lastHypothesis_) {
        lastHypothesis_ = hypothesis;
        if (sink_)
            sink_(SpeechRecognitionResult{hypothesis, false}, std::nullopt);
    }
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
    const QString hypothesis = decoder_->hypothesis();
    if (!sink_)
        return;
    if (hypothesis.isEmpty())
        sink_(std::nullopt, SpeechRecognitionError{SpeechRecognitionErrorCode::noSpeechDetected,
                                                   QStringLiteral("No speech detected")});
    else
        sink_(SpeechRecognitionResult{hypothesis, true}, std::nullopt);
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
