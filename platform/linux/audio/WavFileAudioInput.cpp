#include "platform/linux/audio/WavFileAudioInput.h"

#include "platform/linux/audio/WavFile.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>

WavFileAudioInput::WavFileAudioInput(QString path, Pacing pacing)
    : path_(std::move(path))
    , pacing_(pacing)
{
}

WavFileAudioInput::~WavFileAudioInput() { stop(); }

bool WavFileAudioInput::isThisDevice(const QString& deviceId) const
{
    return deviceId.isEmpty() || deviceId == path_;
}

QList<AudioDeviceInfo> WavFileAudioInput::devices() const
{
    return {AudioDeviceInfo{path_, QFileInfo(path_).fileName(), true}};
}

std::optional<AudioFormat> WavFileAudioInput::inputFormat(const QString& deviceId) const
{
    if (!isThisDevice(deviceId))
        return std::nullopt;
    const auto wav = WavFile::load(path_);
    if (!wav)
        return std::nullopt;
    return wav->format;
}

bool WavFileAudioInput::start(const QString& deviceId, int framesPerBuffer, BufferHandler onBuffer, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (running_)
        return fail(QStringLiteral("The WAV input is already running"));
    if (worker_.joinable())
        worker_.join();  // the previous run reached the end of the file
    if (!isThisDevice(deviceId))
        return fail(QStringLiteral("No such audio device: %1").arg(deviceId));
    if (framesPerBuffer <= 0)
        return fail(QStringLiteral("Invalid buffer size %1").arg(framesPerBuffer));
    QString reason;
    auto wav = WavFile::load(path_, &reason);
    if (!wav)
        return fail(reason);

    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    running_ = true;
    worker_ = std::thread([this, wav = std::move(*wav), framesPerBuffer, onBuffer = std::move(onBuffer)] {
        using namespace std::chrono;
        struct Done {
            std::atomic<bool>& running;
            ~Done() { running = false; }
        } done{running_};
        const auto begin = steady_clock::now();
        const qsizetype total = wav.frameCount();
        for (qsizetype first = 0; first < total; first += framesPerBuffer) {
            if (pacing_ == Pacing::realTime) {
                // A buffer is due once the audio before it has "played".
                const auto due = begin + duration_cast<steady_clock::duration>(
                                             duration<double>(double(first) / wav.format.sampleRate));
                std::unique_lock lock(mutex_);
                if (wake_.wait_until(lock, due, [this] { return stopRequested_; }))
                    return;
            } else {
                std::lock_guard lock(mutex_);
                if (stopRequested_)
                    return;
            }
            AudioBuffer buffer;
            buffer.format = wav.format;
            buffer.frameCount = std::min<qsizetype>(framesPerBuffer, total - first);
            buffer.samples = wav.samples.data() + first * wav.format.channelCount;
            onBuffer(buffer);
        }
        if (onFinished_)
            onFinished_();
    });
    return true;
}

void WavFileAudioInput::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
    else if (worker_.joinable())
        worker_.detach();
}
