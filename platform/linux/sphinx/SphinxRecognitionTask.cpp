#include "platform/linux/sphinx/SphinxRecognitionTask.h"

#include "platform/linux/sphinx/SphinxDecoder.h"
#include "platform/linux/sphinx/SphinxRecognitionRequest.h"

SphinxRecognitionTask::SphinxRecognitionTask(std::shared_ptr<SphinxRecognitionRequest> request,
                                             SpeechRecognizer::ResultHandler onResult)
    : request_(std::move(request))
    , onResult_(std::move(onResult))
    , context_(std::make_unique<QObject>())
{
}

SphinxRecognitionTask::~SphinxRecognitionTask() { cancel(); }

void SphinxRecognitionTask::beginLocked()
{
    request_->beginLocked([this](const auto& result, const auto& error) { deliver(result, error); });
}

void SphinxRecognitionTask::failLocked(int code, const QString& description)
{
    deliver(std::nullopt, SpeechRecognitionError{code, description});
}

void SphinxRecognitionTask::deliver(const std::optional<SpeechRecognitionResult>& result,
                                    const std::optional<SpeechRecognitionError>& error)
{
    // Runs with the decoder locked, so cancel() cannot drop the context meanwhile.
    if (!context_)
        return;
    QMetaObject::invokeMethod(
        context_.get(), [handler = onResult_, result, error] { handler(result, error); }, Qt::QueuedConnection);
}

void SphinxRecognitionTask::cancel()
{
    if (!context_)
        return;
    {
        auto lock = request_->decoder().lock();
        request_->detachLocked();
    }
    context_.reset();
}
