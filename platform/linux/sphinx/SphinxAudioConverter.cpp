#include "platform/linux/sphinx/SphinxAudioConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

SphinxAudioConverter::~SphinxAudioConverter() { soxr_delete(resampler_); }

bool SphinxAudioConverter::convert(const AudioBuffer& buffer, const std::vector<int16_t>** samples)
{
    output_.clear();
    *samples = &output_;
    if (!buffer.format.isValid())
        return false;
    if (buffer.frameCount <= 0 || !buffer.samples)
        return true;

    const int channels = buffer.format.channelCount;
    channel0_.resize(size_t(buffer.frameCount));
    for (qsizetype frame = 0; frame < buffer.frameCount; ++frame)
        channel0_[size_t(frame)] = buffer.samples[frame * channels];

    if (buffer.format.sampleRate == kSampleRate) {
        output_.resize(channel0_.size());
        std::transform(channel0_.begin(), channel0_.end(), output_.begin(), [](float sample) {
            return int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        });
        return true;
    }

    if (!resampler_ || buffer.format.sampleRate != format_.sampleRate) {
        soxr_delete(resampler_);
        resampler_ = nullptr;
        // One thread: this runs in the capture callback and must not fan out.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        resampler_ = soxr_create(buffer.format.sampleRate, kSampleRate, 1, &error, &io, &quality, &runtime);
        if (error) {
            soxr_delete(resampler_);
            resampler_ = nullptr;
            return false;
        }
    }
    format_ = buffer.format;
    const double ratio = double(kSampleRate) / double(buffer.format.sampleRate);
    output_.resize(size_t(ratio * double(buffer.frameCount)) + 64);
    size_t produced = 0;
    if (soxr_process(resampler_, channel0_.data(), channel0_.size(), nullptr, output_.data(), output_.size(),
                     &produced)) {
        output_.clear();
        return false;
    }
    output_.resize(produced);
    return true;
}
