#pragma once

#include "platform/AudioInput.h"

#include <QThread>

#include <memory>

class QAudioDevice;
class CaptureSession;

// The microphone through Qt Multimedia (PulseAudio or PipeWire): captures float
// samples at the device's preferred rate and channel count on a thread of its own
// and hands them out in buffers of a fixed frame count, in capture order.
class QtAudioInput final : public AudioInput {
public:
    QtAudioInput();
    ~QtAudioInput() override;

    QList<AudioDeviceInfo> devices() const override;
    std::optional<AudioFormat> inputFormat(const QString& deviceId) const override;
    bool start(const QString& deviceId, int framesPerBuffer, BufferHandler onBuffer, QString* error) override;
    void stop() override;

private:
    QThread thread_;
    CaptureSession* session_ = nullptr;  // lives on thread_ while capturing
};
