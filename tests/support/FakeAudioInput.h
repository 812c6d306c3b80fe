#pragma once

#include "platform/AudioInput.h"

#include <algorithm>
#include <vector>

// An audio input the test feeds by hand: deliver() hands one buffer to the
// running handler on the calling thread. Records what it was asked.
class FakeAudioInput final : public AudioInput {
public:
    QList<AudioDeviceInfo> deviceList;
    std::optional<AudioFormat> format = AudioFormat{48000, 1};
    bool failStart = false;
    QString startError = QStringLiteral("device busy");
    // Delivered from inside start(), the n-th with every sample n.
    int buffersOnStart = 0;

    int startCount = 0;
    int stopCount = 0;
    QString lastDeviceId;
    int lastFramesPerBuffer = 0;

    QList<AudioDeviceInfo> devices() const override { return deviceList; }
    // A named device must be in deviceList; the empty id is the default input.
    std::optional<AudioFormat> inputFormat(const QString& deviceId) const override
    {
        if (!deviceId.isEmpty()
            && std::none_of(deviceList.begin(), deviceList.end(), [&](const AudioDeviceInfo& d) { return d.id == deviceId; }))
            return std::nullopt;
        return format;
    }

    bool start(const QString& deviceId, int framesPerBuffer, BufferHandler onBuffer, QString* error) override
    {
        ++startCount;
        lastDeviceId = deviceId;
        lastFramesPerBuffer = framesPerBuffer;
        if (failStart) {
            if (error)
                *error = startError;
            return false;
        }
        handler_ = std::move(onBuffer);
        // Like a capture thread that runs at once: buffers before start() returns.
        for (int i = 1; i <= buffersOnStart; ++i)
            deliver(float(i), framesPerBuffer);
        return true;
    }

    void stop() override
    {
        ++stopCount;
        handler_ = nullptr;
    }

    bool isRunning() const { return static_cast<bool>(handler_); }

    // One buffer of `frames` frames, every sample `value`.
    void deliver(float value, int frames = 2048)
    {
        if (!handler_ || !format)
            return;
        std::vector<float> samples(size_t(frames) * size_t(format->channelCount), value);
        handler_(AudioBuffer{samples.data(), frames, *format});
    }

    // Buffers cut from interleaved samples at the input format, frames each.
    void deliverSamples(const std::vector<float>& samples, int frames = 2048)
    {
        const size_t step = size_t(frames) * size_t(format->channelCount);
        for (size_t offset = 0; handler_ && offset < samples.size(); offset += step) {
            const size_t count = std::min(step, samples.size() - offset);
            handler_(AudioBuffer{samples.data() + offset, qsizetype(count / format->channelCount), *format});
        }
    }

private:
    BufferHandler handler_;
};
