#include "platform/linux/sphinx/SphinxNoiseSuppressor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>

SphinxNoiseSuppressor::SphinxNoiseSuppressor()
    : processor_(webrtc::AudioProcessing::Create())
{
    if (!processor_)
        return;
    // Moderate, high and very high checked phrases alike (bench/wake_det, README).
    processor_->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    processor_->noise_suppression()->Enable(true);
    frame_.reserve(kFrameSamples);
    output_.resize(kFrameSamples);
}

SphinxNoiseSuppressor::~SphinxNoiseSuppressor() = default;

void SphinxNoiseSuppressor::process(const int16_t* samples, size_t count, std::vector<int16_t>& cleaned)
{
    if (!processor_)
        return;
    const webrtc::StreamConfig config(kFrameSamples * 100, 1, false);
    for (size_t i = 0; i < count; ++i) {
        frame_.push_back(float(samples[i]) / 32768.0f);
        if (frame_.size() < size_t(kFrameSamples))
            continue;
        const float* const source[] = {frame_.data()};
        float* const destination[] = {output_.data()};
        // A frame the library refuses goes on as it came.
        const bool done = processor_->ProcessStream(source, config, config, destination) ==
                          webrtc::AudioProcessing::kNoError;
        for (const float value : done ? output_ : frame_)
            cleaned.push_back(int16_t(std::clamp(std::lround(value * 32768.0f), -32768L, 32767L)));
        frame_.clear();
    }
}
