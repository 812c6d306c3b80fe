#pragma once

#include "platform/SpeechRecognizer.h"

#include <QObject>

#include <memory>

class SphinxRecognitionRequest;

// Hands a request's reports to the handler on the thread that made the task,
// through queued calls on a context object; cancel() detaches the request
// under the decoder's lock and then drops the context, so no report that was
// already queued is delivered afterwards.
class SphinxRecognitionTask final : public SpeechRecognitionTask {
public:
    SphinxRecognitionTask(std::shared_ptr<SphinxRecognitionRequest> request, SpeechRecognizer::ResultHandler onResult);
    ~SphinxRecognitionTask() override;

    // With the decoder locked, search set: begins the request.
    void beginLocked();
    // With the decoder locked: reports a failure to set up the search.
    void failLocked(int code, const QString& description);
    void cancel() override;

private:
    void deliver(const std::optional<SpeechRecognitionResult>& result,
                 const std::optional<SpeechRecognitionError>& error);

    std::shared_ptr<SphinxRecognitionRequest> request_;
    SpeechRecognizer::ResultHandler onResult_;
    std::unique_ptr<QObject> context_;
};
