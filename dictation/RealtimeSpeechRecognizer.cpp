#include "dictation/RealtimeSpeechRecognizer.h"

#include "dictation/AudioStreamingPipe.h"
#include "dictation/RealtimeTranscriber.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <mutex>

namespace {

// One utterance's service session, on the main thread: buffers audio until the
// session is configured, streams it, and commits when the audio ends.
class ServiceSession final : public QObject {
public:
    ServiceSession(const AppSettings& settings, std::function<QString()> apiKey, Clock& clock, QString language)
        : transcriber_(settings, std::move(apiKey), clock, this)
        , language_(std::move(language))
    {
        connect(&transcriber_, &RealtimeTranscriber::liveTextChanged, this, [this] {
            if (!transcriber_.liveText().isEmpty())
                report(SpeechRecognitionResult{transcriber_.liveText(), false}, std::nullopt);
        });
    }

    void begin(SpeechRecognizer::ResultHandler handler)
    {
        handler_ = std::move(handler);
        transcriber_.start(RealtimeTranscriber::Mode::transcribe(language_), [this](std::optional<ServiceError> error) {
            if (error) {
                fail(error->description());
                return;
            }
            started_ = true;
            for (const QByteArray& chunk : std::as_const(pending_))
                transcriber_.appendAudio(chunk);
            pending_.clear();
            if (audioEnded_)
                commit();
        });
    }

    void audio(const QByteArray& chunk)
    {
        if (audioEnded_)
            return;
        if (started_)
            transcriber_.appendAudio(chunk);
        else
            pending_.append(chunk);
    }

    void endAudio()
    {
        if (audioEnded_)
            return;
        audioEnded_ = true;
        if (started_)
            commit();
    }

    void cancel()
    {
        handler_ = nullptr;
        transcriber_.cancel();
    }

private:
    void commit()
    {
        transcriber_.finish([this](const TextResult& result) {
            if (result.ok())
                report(SpeechRecognitionResult{result.text.trimmed(), true}, std::nullopt);
            else
                fail(result.error->description());
        });
    }

    void fail(const QString& description)
    {
        report(std::nullopt, SpeechRecognitionError{SpeechRecognitionErrorCode::serviceFailed, description});
    }

    void report(const std::optional<SpeechRecognitionResult>& result, const std::optional<SpeechRecognitionError>& error)
    {
        if (handler_)
            handler_(result, error);
    }

    RealtimeTranscriber transcriber_;
    QString language_;
    SpeechRecognizer::ResultHandler handler_;
    QList<QByteArray> pending_;
    bool started_ = false;
    bool audioEnded_ = false;
};

// Converted on the capture thread; the chunks hop to the session's thread.
class ServiceRequest final : public SpeechRecognitionRequest {
public:
    explicit ServiceRequest(std::shared_ptr<ServiceSession> session)
        : session_(std::move(session))
        , target_(session_.get())
    {
    }

    void append(const AudioBuffer& buffer) override
    {
        std::lock_guard lock(mutex_);
        if (ended_ || !buffer.format.isValid())
            return;
        if (!pipe_ || !(pipe_->inputFormat() == buffer.format)) {
            pipe_ = AudioStreamingPipe::create(
                buffer.format,
                [this](const QByteArray& chunk) {
                    QMetaObject::invokeMethod(
                        target_, [target = target_, chunk] { if (target) target->audio(chunk); },
                        Qt::QueuedConnection);
                },
                nullptr);
            if (!pipe_)
                return;
        }
        pipe_->process(buffer);
    }

    void endAudio() override
    {
        {
            std::lock_guard lock(mutex_);
            if (ended_)
                return;
            ended_ = true;
        }
        // Queued behind the audio still on its way.
        QMetaObject::invokeMethod(
            target_, [target = target_] { if (target) target->endAudio(); }, Qt::QueuedConnection);
    }

    const std::shared_ptr<ServiceSession>& session() const { return session_; }

private:
    std::shared_ptr<ServiceSession> session_;
    QPointer<ServiceSession> target_;
    std::mutex mutex_;
    bool ended_ = false;
    std::unique_ptr<AudioStreamingPipe> pipe_;
};

class ServiceTask final : public SpeechRecognitionTask {
public:
    explicit ServiceTask(std::shared_ptr<ServiceSession> session)
        : session_(std::move(session))
    {
    }
    ~ServiceTask() override { cancel(); }
    void cancel() override
    {
        if (session_)
            session_->cancel();
        session_.reset();
    }

private:
    std::shared_ptr<ServiceSession> session_;
};

} // namespace

RealtimeSpeechRecognizer::RealtimeSpeechRecognizer(QString localeIdentifier, const AppSettings& settings,
                                                   std::function<QString()> apiKey, Clock& clock)
    : locale_(std::move(localeIdentifier))
    , settings_(settings)
    , apiKey_(std::move(apiKey))
    , clock_(clock)
{
}

std::shared_ptr<SpeechRecognitionRequest> RealtimeSpeechRecognizer::createRequest(const RequestOptions&)
{
    // The session may be let go on the capture thread (the tap holds the request): it is deleted on its own.
    std::shared_ptr<ServiceSession> session(new ServiceSession(settings_, apiKey_, clock_, locale_.left(2)),
                                            [](ServiceSession* s) { s->deleteLater(); });
    return std::make_shared<ServiceRequest>(std::move(session));
}

std::unique_ptr<SpeechRecognitionTask> RealtimeSpeechRecognizer::startTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                                           ResultHandler onResult)
{
    auto serviceRequest = std::dynamic_pointer_cast<ServiceRequest>(request);
    if (!serviceRequest)
        return std::make_unique<ServiceTask>(nullptr);  // only requests made here can run
    serviceRequest->session()->begin(std::move(onResult));
    return std::make_unique<ServiceTask>(serviceRequest->session());
}
