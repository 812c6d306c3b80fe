#pragma once

#include "platform/AudioInput.h"

#include <cstdint>
#include <vector>

struct soxr;

// Channel 0 of captured float audio as 16 kHz 16-bit samples, the decoder's
// input. Resamples with soxr; 16 kHz input is only converted to integers.
// A new input format starts a new resampler.
class SphinxAudioConverter {
public:
    static constexpr int kSampleRate = 16000;

    SphinxAudioConverter() = default;
    ~SphinxAudioConverter();
    SphinxAudioConverter(const SphinxAudioConverter&) = delete;
    SphinxAudioConverter& operator=(const SphinxAudioConverter&) = delete;

    // False when no resampler can be made for the buffer's format. The samples
    // stay valid until the next call.
    bool convert(const AudioBuffer& buffer, const std::vector<int16_t>** samples);

private:
    soxr* resampler_ = nullptr;
    AudioFormat format_;
    std::vector<float> channel0_;
    std::vector<int16_t> output_;
};
