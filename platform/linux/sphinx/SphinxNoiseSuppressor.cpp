#include "platform/linux/sphinx/SphinxNoiseSuppressor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cstring>

SphinxNoiseSuppressor::SphinxNoiseSuppressor()
    : processor_(webrtc::AudioProcessing::Create())
{
    if (!processor_)
        return;
    // Moderate, high and very high checked the wake set's phrases alike (README).
    processor_->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    processor_->noise_suppression()->Enable(true);
    frame_ = std::make_unique<webrtc::AudioFrame>();
    frame_->sample_rate_hz_ = kFrameSamples * 100;
    frame_->num_channels_ = 1;
    frame_->samples_per_channel_ = kFrameSamples;
}

SphinxNoiseSuppressor::~SphinxNoiseSuppressor() = default;

void SphinxNoiseSuppressor::process(const int16_t* samples, size_t count, std::vector<int16_t>& cleaned)
{
    if (!processor_)
        return;
    while (count > 0) {
        const size_t taken = std::min(count, size_t(kFrameSamples) - filled_);
        std::memcpy(frame_->data_ + filled_, samples, taken * sizeof(int16_t));
        filled_ += taken;
        samples += taken;
        count -= taken;
        if (filled_ < size_t(kFrameSamples))
            break;
        // A frame the library refuses is left as it came (the library works in place).
        processor_->ProcessStream(frame_.get());
        cleaned.insert(cleaned.end(), frame_->data_, frame_->data_ + kFrameSamples);
        filled_ = 0;
    }
}
