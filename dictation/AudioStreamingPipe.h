#pragma once

#include "platform/AudioInput.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

struct soxr;

// Turns captured float buffers into 24 kHz 16-bit mono little-endian PCM
// chunks and measures their level. process() runs on the audio thread and
// touches nothing but the pipe's own resampler state.
class AudioStreamingPipe {
public:
    using PCMHandler = std::function<void(const QByteArray& chunk)>;
    using LevelHandler = std::function<void(float level)>;

    static constexpr int kTargetSampleRate = 24000;

    // Nothing when no converter can be made for the input format.
    static std::unique_ptr<AudioStreamingPipe> create(const AudioFormat& inputFormat, PCMHandler onPCMData,
                                                      LevelHandler onLevel);
    ~AudioStreamingPipe();

    AudioStreamingPipe(const AudioStreamingPipe&) = delete;
    AudioStreamingPipe& operator=(const AudioStreamingPipe&) = delete;

    // Reports the level of channel 0, then the converted chunk (if any frames came out).
    void process(const AudioBuffer& buffer);

    const AudioFormat& inputFormat() const { return inputFormat_; }

    // (sum of |sample| of channel 0 / frames) * 4, at most 1; 0 for an empty buffer.
    static float level(const AudioBuffer& buffer);

private:
    AudioStreamingPipe(const AudioFormat& inputFormat, soxr* converter, PCMHandler onPCMData, LevelHandler onLevel);
    static soxr* createConverter(const AudioFormat& inputFormat);

    soxr* converter_ = nullptr;
    AudioFormat inputFormat_;
    PCMHandler onPCMData_;
    LevelHandler onLevel_;
    std::vector<float> channel0_;  // de-interleaved input, reused across buffers
};
