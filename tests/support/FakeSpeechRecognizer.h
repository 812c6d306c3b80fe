#pragma once

#include "platform/SpeechRecognizer.h"

#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A request that counts what it was given. Like the real ones, it takes audio
// only once its task has started; earlier buffers count as dropped.
class FakeRecognitionRequest final : public SpeechRecognitionRequest {
public:
    explicit FakeRecognitionRequest(SpeechRecognizer::RequestOptions options)
        : options(std::move(options))
    {
    }
    void append(const AudioBuffer& buffer) override
    {
        if (!started) {
            ++dropped;
            return;
        }
        ++appended;
        std::lock_guard lock(mutex_);
        if (buffer.frameCount > 0)
            firstSamples_.push_back(buffer.samples[0]);
    }
    void endAudio() override { ended = true; }

    // The first sample of every buffer taken, in order.
    std::vector<float> firstSamples() const
    {
        std::lock_guard lock(mutex_);
        return firstSamples_;
    }

    SpeechRecognizer::RequestOptions options;
    std::atomic<bool> started{false};
    std::atomic<int> appended{0};
    std::atomic<int> dropped{0};
    std::atomic<bool> ended{false};

private:
    mutable std::mutex mutex_;
    std::vector<float> firstSamples_;
};

// A recognizer whose transcripts and errors the test scripts with say() and fail();
// they reach the newest task that was not cancelled, on the calling thread.
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    struct Task {
        std::shared_ptr<FakeRecognitionRequest> request;
        ResultHandler handler;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };

    FakeSpeechRecognizer(QString locale, bool available, bool onDevice)
        : locale_(std::move(locale))
        , available_(available)
        , onDevice_(onDevice)
    {
    }

    QString localeIdentifier() const override { return locale_; }
    bool isAvailable() const override { return available_; }
    bool supportsOnDeviceRecognition() const override { return onDevice_; }

    std::shared_ptr<SpeechRecognitionRequest> createRequest(const RequestOptions& options) override
    {
        requests.push_back(std::make_shared<FakeRecognitionRequest>(options));
        return requests.back();
    }

    std::unique_ptr<SpeechRecognitionTask> startTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                     ResultHandler onResult) override
    {
        class Handle final : public SpeechRecognitionTask {
        public:
            explicit Handle(std::shared_ptr<bool> cancelled)
                : cancelled_(std::move(cancelled))
            {
            }
            ~Handle() override { cancel(); }
            void cancel() override { *cancelled_ = true; }

        private:
            std::shared_ptr<bool> cancelled_;
        };
        auto fake = std::static_pointer_cast<FakeRecognitionRequest>(request);
        fake->started = true;
        tasks.push_back({std::move(fake), std::move(onResult)});
        return std::make_unique<Handle>(tasks.back().cancelled);
    }

    const Task* liveTask() const
    {
        for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
            if (!*it->cancelled)
                return &*it;
        }
        return nullptr;
    }
    int liveTaskCount() const
    {
        int count = 0;
        for (const Task& task : tasks)
            count += *task.cancelled ? 0 : 1;
        return count;
    }

    void say(const QString& transcript, bool isFinal = false)
    {
        if (const Task* task = liveTask())
            task->handler(SpeechRecognitionResult{transcript, isFinal}, std::nullopt);
    }
    void fail(int code, const QString& description)
    {
        if (const Task* task = liveTask())
            task->handler(std::nullopt, SpeechRecognitionError{code, description});
    }

    std::vector<std::shared_ptr<FakeRecognitionRequest>> requests;
    std::vector<Task> tasks;

private:
    QString locale_;
    bool available_;
    bool onDevice_;
};

class FakeSpeechRecognizerFactory final : public SpeechRecognizerFactory {
public:
    QSet<QString> missingLocales;
    bool available = true;
    bool onDevice = true;

    QStringList createdFor;
    FakeSpeechRecognizer* newest = nullptr;  // owned by whoever asked for it

    std::unique_ptr<SpeechRecognizer> createRecognizer(const QString& locale) override
    {
        createdFor.append(locale);
        if (missingLocales.contains(locale)) {
            newest = nullptr;
            return nullptr;
        }
        auto recognizer = std::make_unique<FakeSpeechRecognizer>(locale, available, onDevice);
        newest = recognizer.get();
        return recognizer;
    }
};
