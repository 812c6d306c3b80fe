#pragma once

#include "platform/AudioFileInput.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Plays a WAV file as if it were a microphone: buffers of the requested frame
// count, in order, on a worker thread, either as fast as possible or paced in
// real time. The one device is the file itself (empty id = the file).
class WavFileAudioInput final : public AudioFileInput {
public:
    explicit WavFileAudioInput(QString path, Pacing pacing = Pacing::asFastAsPossible);
    ~WavFileAudioInput() override;

    void setFinishedHandler(std::function<void()> onFinished) override { onFinished_ = std::move(onFinished); }

    QList<AudioDeviceInfo> devices() const override;
    std::optional<AudioFormat> inputFormat(const QString& deviceId) const override;
    bool start(const QString& deviceId, int framesPerBuffer, BufferHandler onBuffer, QString* error) override;
    void stop() override;

private:
    bool isThisDevice(const QString& deviceId) const;

    QString path_;
    Pacing pacing_;
    std::function<void()> onFinished_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;  // guarded by mutex_
    std::atomic<bool> running_{false};
};
