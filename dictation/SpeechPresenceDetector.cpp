#include "dictation/SpeechPresenceDetector.h"

#include "platform/Log.h"

#include <QtEndian>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <cstdint>

SpeechPresenceDetector::SpeechPresenceDetector()
    : detector_(webrtc::AudioProcessing::Create())
{
    if (!detector_) {
        // Nothing can be judged: every recording is sent, as with the setting off.
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ Voice-activity detector unavailable — recordings are sent unjudged");
        speechHeard_ = true;
        return;
    }
    frame_.reserve(kFrameSamples);
    output_.resize(kFrameSamples);
    // The low likelihood setting: quiet speech still counts, steady noise mostly not
    // (measured on the pocketsphinx recordings and sox-made noise; see the README).
    detector_->voice_detection()->Enable(true);
    detector_->voice_detection()->set_likelihood(webrtc::VoiceDetection::kLowLikelihood);
    detector_->voice_detection()->set_frame_size_ms(10);
}

SpeechPresenceDetector::~SpeechPresenceDetector() = default;

bool SpeechPresenceDetector::append(const QByteArray& pcm)
{
    const auto* bytes = reinterpret_cast<const uchar*>(pcm.constData());
    const qsizetype samples = pcm.size() / qsizetype(sizeof(int16_t));
    for (qsizetype i = 0; i < samples && !speechHeard_; ++i) {
        frame_.push_back(float(qFromLittleEndian<int16_t>(bytes + 2 * i)) / 32768.0f);
        if (frame_.size() == size_t(kFrameSamples))
            judgeFrame();
    }
    return speechHeard_;
}

void SpeechPresenceDetector::judgeFrame()
{
    const webrtc::StreamConfig config(kSampleRate, 1, false);
    const float* const source[] = {frame_.data()};
    float* const destination[] = {output_.data()};
    // The library resamples 24 kHz to its own rate; a frame it refuses counts as silence.
    const bool judged = detector_->ProcessStream(source, config, config, destination) == webrtc::AudioProcessing::kNoError;
    frame_.clear();
    voicedRun_ = judged && detector_->voice_detection()->stream_has_voice() ? voicedRun_ + 1 : 0;
    speechHeard_ = voicedRun_ >= kVoicedFramesForSpeech;
}
