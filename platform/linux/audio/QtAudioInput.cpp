#include "platform/linux/audio/QtAudioInput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <optional>

namespace {

std::optional<QAudioDevice> findDevice(const QString& deviceId)
{
    if (deviceId.isEmpty()) {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        return device.isNull() ? std::nullopt : std::optional<QAudioDevice>(device);
    }
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        if (QString::fromUtf8(device.id()) == deviceId)
            return device;
    }
    return std::nullopt;
}

QAudioFormat floatFormat(const QAudioDevice& device)
{
    QAudioFormat format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

} // namespace

// Receives what QAudioSource writes and cuts it into buffers of framesPerBuffer frames.
class CaptureSession final : public QIODevice {
public:
    CaptureSession(QAudioFormat format, int framesPerBuffer, AudioInput::BufferHandler onBuffer)
        : format_(format)
        , framesPerBuffer_(framesPerBuffer)
        , onBuffer_(std::move(onBuffer))
    {
        open(QIODevice::WriteOnly);
    }

    // Runs on the capture thread.
    bool begin(const QAudioDevice& device, QString* error)
    {
        source_ = std::make_unique<QAudioSource>(device, format_);
        // Ask for about one buffer of latency instead of the server's default of seconds.
        source_->setBufferSize(qsizetype(framesPerBuffer_) * format_.bytesPerFrame());
        source_->start(this);
        if (source_->error() != QAudio::NoError) {
            *error = QStringLiteral("audio source error %1").arg(int(source_->error()));
            source_.reset();
            return false;
        }
        return true;
    }

    // Runs on the capture thread; what is left of a buffer is handed out too.
    void end()
    {
        if (source_) {
            source_->stop();
            source_.reset();
        }
        const qsizetype frameBytes = qsizetype(format_.channelCount()) * sizeof(float);
        pending_.resize(pending_.size() / frameBytes * frameBytes);
        if (!pending_.isEmpty())
            deliver(pending_.size() / frameBytes);
        pending_.clear();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        pending_.append(data, size);
        const qsizetype bufferBytes = qsizetype(framesPerBuffer_) * format_.channelCount() * sizeof(float);
        while (pending_.size() >= bufferBytes) {
            deliver(framesPerBuffer_);
            pending_.remove(0, bufferBytes);
        }
        return size;
    }

private:
    void deliver(qsizetype frames)
    {
        AudioBuffer buffer;
        buffer.samples = reinterpret_cast<const float*>(pending_.constData());
        buffer.frameCount = frames;
        buffer.format = {format_.sampleRate(), format_.channelCount()};
        onBuffer_(buffer);
    }

    QAudioFormat format_;
    int framesPerBuffer_;
    AudioInput::BufferHandler onBuffer_;
    std::unique_ptr<QAudioSource> source_;
    QByteArray pending_;
};

QtAudioInput::QtAudioInput()
{
    thread_.setObjectName(QStringLiteral("audio-capture"));
}

QtAudioInput::~QtAudioInput() { stop(); }

QList<AudioDeviceInfo> QtAudioInput::devices() const
{
    const QByteArray defaultId = QMediaDevices::defaultAudioInput().id();
    QList<AudioDeviceInfo> list;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        list.append({QString::fromUtf8(device.id()), device.description(), device.id() == defaultId});
    return list;
}

std::optional<AudioFormat> QtAudioInput::inputFormat(const QString& deviceId) const
{
    const std::optional<QAudioDevice> device = findDevice(deviceId);
    if (!device)
        return std::nullopt;
    const QAudioFormat format = floatFormat(*device);
    return AudioFormat{format.sampleRate(), format.channelCount()};
}

bool QtAudioInput::start(const QString& deviceId, int framesPerBuffer, BufferHandler onBuffer, QString* error)
{
    stop();
    const std::optional<QAudioDevice> device = findDevice(deviceId);
    if (!device) {
        if (error)
            *error = deviceId.isEmpty() ? QStringLiteral("No audio input device is available")
                                        : QStringLiteral("The audio input device is not available");
        return false;
    }
    const QAudioFormat format = floatFormat(*device);
    if (!format.isValid() || !device->isFormatSupported(format)) {
        if (error)
            *error = QStringLiteral("The audio input device does not deliver float samples");
        return false;
    }

    thread_.start();
    auto* session = new CaptureSession(format, framesPerBuffer, std::move(onBuffer));
    session->moveToThread(&thread_);
    bool started = false;
    QString reason;
    QMetaObject::invokeMethod(
        session, [&] { started = session->begin(*device, &reason); }, Qt::BlockingQueuedConnection);
    if (!started) {
        QMetaObject::invokeMethod(session, [session] { delete session; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        if (error)
            *error = reason;
        return false;
    }
    session_ = session;
    return true;
}

void QtAudioInput::stop()
{
    if (!session_)
        return;
    CaptureSession* session = session_;
    session_ = nullptr;
    QMetaObject::invokeMethod(
        session,
        [session] {
            session->end();
            delete session;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}
