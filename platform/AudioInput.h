#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Samples are 32-bit float, interleaved.
struct AudioFormat {
    int sampleRate = 0;
    int channelCount = 0;
    bool isValid() const { return sampleRate > 0 && channelCount > 0; }
    bool operator==(const AudioFormat&) const = default;
};

// One captured buffer; the samples are only valid during the callback.
struct AudioBuffer {
    const float* samples = nullptr;  // frameCount * format.channelCount values
    qsizetype frameCount = 0;
    AudioFormat format;
};

struct AudioDeviceInfo {
    QString id;    // stable unique identifier
    QString name;  // for menus
    bool isDefault = false;
};

// A source of captured audio: the microphone, or a file in tests and scripted use.
class AudioInput {
public:
    using BufferHandler = std::function<void(const AudioBuffer&)>;

    virtual ~AudioInput() = default;

    virtual QList<AudioDeviceInfo> devices() const = 0;
    // The format buffers will have once started on this device (empty id = default),
    // or nothing when the device is missing.
    virtual std::optional<AudioFormat> inputFormat(const QString& deviceId) const = 0;
    // Starts delivering buffers of framesPerBuffer frames to onBuffer, possibly on
    // another thread, in capture order. False with a reason when it cannot start.
    virtual bool start(const QString& deviceId, int framesPerBuffer, BufferHandler onBuffer, QString* error) = 0;
    // No onBuffer call runs after stop returns; safe to call twice.
    virtual void stop() = 0;
};
