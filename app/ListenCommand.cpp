#include "app/ListenCommand.h"

#include "platform/Clock.h"
#include "platform/SpeechRecognizer.h"
#include "wakeword/WakeWordEngine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono;

// Time as the file tells it: the audio heard so far. Its timers fire when the
// audio passes their deadline (advance() runs on the main thread).
class AudioTimeClock final : public Clock {
public:
    ~AudioTimeClock() override
    {
        for (AudioTimer* timer : timers_)
            timer->clock = nullptr;
    }

    QDateTime now() const override { return start_.addMSecs(duration_cast<milliseconds>(elapsed()).count()); }
    steady_clock::time_point steadyNow() const override { return steady_clock::time_point(elapsed()); }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<AudioTimer>(*this); }

    double seconds() const { return duration<double>(elapsed()).count(); }
    // From the capture thread, before the main thread hears of the buffer.
    void addFrames(qsizetype frames, int sampleRate)
    {
        if (sampleRate > 0)
            nanoseconds_ += frames * 1'000'000'000LL / sampleRate;
    }
    void fireDueTimers()
    {
        for (;;) {
            auto due = std::find_if(timers_.begin(), timers_.end(),
                                    [this](AudioTimer* t) { return t->active && t->deadline <= elapsed(); });
            if (due == timers_.end())
                return;
            AudioTimer* timer = *due;
            if (timer->repeating && timer->interval.count() > 0)
                timer->deadline += timer->interval;
            else
                timer->active = false;
            auto callback = timer->onTimeout;
            callback();
        }
    }

private:
    struct AudioTimer final : Timer {
        explicit AudioTimer(AudioTimeClock& owner)
            : clock(&owner)
        {
            clock->timers_.push_back(this);
        }
        ~AudioTimer() override
        {
            if (clock)
                std::erase(clock->timers_, this);
        }
        void start(milliseconds every, bool repeat, std::function<void()> callback) override
        {
            interval = duration_cast<nanoseconds>(every);
            repeating = repeat;
            onTimeout = std::move(callback);
            deadline = (clock ? clock->elapsed() : nanoseconds(0)) + interval;
            active = true;
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }

        AudioTimeClock* clock;
        nanoseconds interval{0};
        nanoseconds deadline{0};
        bool repeating = false;
        bool active = false;
        std::function<void()> onTimeout;
    };

    nanoseconds elapsed() const { return nanoseconds(nanoseconds_.load()); }

    QDateTime start_ = QDateTime::currentDateTime();
    std::atomic<qint64> nanoseconds_{0};
    std::vector<AudioTimer*> timers_;
};

// The file as a microphone, in lock step with the main thread: after each
// buffer the capture thread waits until the main thread has handled what that
// buffer produced, so a detection is stamped with the audio time it happened at.
class LockStepFileInput final : public AudioInput {
public:
    LockStepFileInput(std::unique_ptr<AudioFileInput> file, AudioTimeClock& clock, QObject& mainContext)
        : file_(std::move(file))
        , clock_(clock)
        , mainContext_(mainContext)
    {
    }
    ~LockStepFileInput() override { stop(); }

    void setFinishedHandler(std::function<void()> onFinished) { file_->setFinishedHandler(std::move(onFinished)); }

    QList<AudioDeviceInfo> devices() const override { return file_->devices(); }
    std::optional<AudioFormat> inputFormat(const QString& id) const override { return file_->inputFormat(id); }
    bool start(const QString& id, int framesPerBuffer, BufferHandler onBuffer, QString* error) override
    {
        stopping_ = false;
        return file_->start(id, framesPerBuffer, [this, onBuffer = std::move(onBuffer)](const AudioBuffer& buffer) {
            // The clock moves first: what the buffer produces reaches the main
            // thread while onBuffer still runs, and must read the buffer's end.
            clock_.addFrames(buffer.frameCount, buffer.format.sampleRate);
            onBuffer(buffer);
            QMetaObject::invokeMethod(&mainContext_, [this] {
                clock_.fireDueTimers();
                handled_.release();
            }, Qt::QueuedConnection);
            // Bounded: stop() ends the wait even if the main thread is busy elsewhere.
            while (!handled_.tryAcquire(1, 100)) {
                if (stopping_)
                    return;
            }
        }, error);
    }
    void stop() override
    {
        stopping_ = true;
        file_->stop();
    }

private:
    std::unique_ptr<AudioFileInput> file_;
    AudioTimeClock& clock_;
    QObject& mainContext_;
    QSemaphore handled_;
    std::atomic<bool> stopping_{false};
};

void printError(const QString& message)
{
    const QByteArray bytes = message.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

std::optional<ListenCommand::Options> ListenCommand::parse(const QStringList& arguments, QString* error)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--listen"));
    if (at < 0)
        return std::nullopt;
    const QString usage = QStringLiteral("usage: parlovox --listen FILE.wav [--wake-word PHRASE] [--locale ID]");
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == at)
            continue;
        const bool hasValue = i + 1 < arguments.size();
        if (i == at + 1 && !argument.startsWith(QStringLiteral("--"))) {
            options.wavPath = argument;
        } else if (argument == QStringLiteral("--wake-word") && hasValue) {
            options.wakeWord = arguments[++i];
        } else if (argument == QStringLiteral("--locale") && hasValue && !arguments[i + 1].isEmpty()) {
            options.locale = arguments[++i];
        } else {
            *error = QStringLiteral("unknown argument: %1\n%2").arg(argument, usage);
            return options;
        }
    }
    if (options.wavPath.isEmpty())
        *error = usage;
    return options;
}

ListenCommand::ListenCommand(Options options, SpeechRecognizerFactory& recognizers, AudioFiles files)
    : options_(std::move(options))
    , recognizers_(recognizers)
    , files_(std::move(files))
{
}

int ListenCommand::run(const std::function<void(const QString& line)>& printDetection)
{
    const AudioFiles::Check recording = files_.check(options_.wavPath);
    const QString& reason = recording.problem;
    if (!reason.isEmpty()) {
        printError(QStringLiteral("parlovox: cannot read %1: %2").arg(options_.wavPath, reason));
        return usageError;
    }

    QObject mainContext;
    AudioTimeClock clock;
    auto input = std::make_unique<LockStepFileInput>(files_.open(options_.wavPath, AudioFileInput::Pacing::asFastAsPossible),
                                                     clock, mainContext);
    LockStepFileInput* file = input.get();
    WakeWordEngine engine(recognizers_, std::move(input), clock);
    const QString phrase = engine.normalizeWakeWord(options_.wakeWord);
    if (phrase.isEmpty()) {
        printError(QStringLiteral("parlovox: the wake word is empty"));
        return usageError;
    }
    engine.setWakeWord(phrase);
    if (options_.locale != engine.localeIdentifier()) {
        engine.setLocaleIdentifier(options_.locale);
        engine.reloadRecognizer();
    }
    engine.setOnWakeWordDetected([&] {
        printDetection(QStringLiteral("%1 %2").arg(QString::number(clock.seconds(), 'f', 2), engine.lastMatchedCandidate()));
    });

    QEventLoop loop;
    file->setFinishedHandler([&] { QMetaObject::invokeMethod(&mainContext, [&] { loop.exit(success); }); });
    // Decoding runs far faster than real time; a run that takes longer than
    // the audio itself (plus a margin) has hung.
    const double audioSeconds = recording.seconds;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        printError(QStringLiteral("parlovox: listening to %1 did not finish in time").arg(options_.wavPath));
        loop.exit(failed);
    });
    deadline.start(int(std::min(audioSeconds * 2000.0 + 30'000.0, 2'000'000'000.0)));

    engine.start();
    if (!engine.isListening()) {
        printError(QStringLiteral("parlovox: %1").arg(engine.errorMessage()));
        return failed;
    }
    const int code = loop.exec();
    engine.stop();
    return code;
}

int ListenCommand::execute(int argc, char* argv[], const Options& options,
                           const std::function<std::unique_ptr<SpeechRecognizerFactory>()>& makeRecognizers,
                           const AudioFiles& files)
{
    // Standard output carries the detections alone; every log line goes to standard error.
    std::fflush(stdout);
    const int detectionsOut = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    int code = failed;
    {
        QCoreApplication app(argc, argv);
        const std::unique_ptr<SpeechRecognizerFactory> recognizers = makeRecognizers();
        ListenCommand command(options, *recognizers, files);
        code = command.run([detectionsOut](const QString& line) {
            const QByteArray bytes = line.toUtf8() + '\n';
            (void)!write(detectionsOut, bytes.constData(), size_t(bytes.size()));
        });
    }
    std::fflush(stdout);
    dup2(detectionsOut, STDOUT_FILENO);
    close(detectionsOut);
    return code;
}
