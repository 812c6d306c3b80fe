#include "app/TranscribeCommand.h"

#include "dictation/RecordingController.h"
#include "dictation/TranscriptDelivery.h"
#include "platform/AudioFileInput.h"
#include "platform/ClipboardService.h"
#include "platform/Clock.h"
#include "platform/DialogService.h"
#include "platform/MicrophonePermission.h"
#include "platform/NotificationService.h"
#include "settings/AppSettings.h"
#include "settings/OpenAIError.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdio>

namespace {

// Time as the file tells it: the audio delivered so far. A file played as fast
// as possible is then as long as it sounds, not as long as it took.
class FileClock final : public Clock {
public:
    explicit FileClock(Clock& timers)
        : timers_(timers)
    {
    }
    QDateTime now() const override { return start_.addMSecs(elapsed().count() / 1'000'000); }
    std::chrono::steady_clock::time_point steadyNow() const override
    {
        return std::chrono::steady_clock::time_point(elapsed());
    }
    std::unique_ptr<Timer> createTimer() override { return timers_.createTimer(); }

    // From the capture thread.
    void addFrames(qsizetype frames, int sampleRate)
    {
        if (sampleRate > 0)
            nanoseconds_ += frames * 1'000'000'000LL / sampleRate;
    }

private:
    std::chrono::nanoseconds elapsed() const { return std::chrono::nanoseconds(nanoseconds_.load()); }

    QDateTime start_ = QDateTime::currentDateTime();
    std::atomic<qint64> nanoseconds_{0};
    Clock& timers_;
};

// The file as a microphone that also moves the file clock.
class TimedFileInput final : public AudioInput {
public:
    TimedFileInput(AudioFileInput& file, FileClock& clock)
        : file_(file)
        , clock_(clock)
    {
    }
    QList<AudioDeviceInfo> devices() const override { return file_.devices(); }
    std::optional<AudioFormat> inputFormat(const QString& id) const override { return file_.inputFormat(id); }
    bool start(const QString& id, int framesPerBuffer, BufferHandler onBuffer, QString* error) override
    {
        return file_.start(id, framesPerBuffer, [this, onBuffer = std::move(onBuffer)](const AudioBuffer& buffer) {
            clock_.addFrames(buffer.frameCount, buffer.format.sampleRate);
            onBuffer(buffer);
        }, error);
    }
    void stop() override { file_.stop(); }

private:
    AudioFileInput& file_;
    FileClock& clock_;
};

class GrantedPermission final : public MicrophonePermission {
public:
    void requestAccess(std::function<void(bool)> done) override { done(true); }
};

// Errors go to standard error instead; a command line shows no notifications.
class SilentNotifications final : public NotificationService {
public:
    void requestPermission(std::function<void(bool, const QString&)> done) override { done(true, QString()); }
    void post(const NotificationRequest&, std::function<void(const QString&)> done) override { done(QString()); }
};

class NoClipboard final : public ClipboardService {
public:
    void setText(const QString&) override {}
    QString text() const override { return {}; }
    ClipboardContents contents() const override { return {}; }
    void setContents(const ClipboardContents&) override {}
};

class NoDialogs final : public DialogService {
public:
    int runAlert(const AlertRequest&) override { return -1; }
    void openUrl(const QString&) override {}
};

void printError(const QString& message)
{
    const QByteArray bytes = message.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

std::optional<TranscribeCommand::Options> TranscribeCommand::parse(const QStringList& arguments, QString* error)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--transcribe"));
    if (at < 0)
        return std::nullopt;
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == at)
            continue;
        if (i == at + 1 && !argument.startsWith(QStringLiteral("--"))) {
            options.wavPath = argument;
        } else if (argument == QStringLiteral("--fast")) {
            options.fast = true;
        } else {
            *error = QStringLiteral("unknown argument: %1").arg(argument);
            return options;
        }
    }
    if (options.wavPath.isEmpty())
        *error = QStringLiteral("usage: parlovox --transcribe FILE.wav [--fast]");
    return options;
}

TranscribeCommand::TranscribeCommand(Options options, AppSettings& settings, const DictationServices& platform,
                                     AudioFiles files, bool useClipboard)
    : options_(std::move(options))
    , settings_(settings)
    , platform_(platform)
    , files_(std::move(files))
    , useClipboard_(useClipboard)
{
}

int TranscribeCommand::run()
{
    const QString reason = files_.check(options_.wavPath).problem;
    if (!reason.isEmpty()) {
        printError(QStringLiteral("parlovox: cannot read %1: %2").arg(options_.wavPath, reason));
        return usageError;
    }
    const QString apiKey = platform_.apiKeyProvider();
    if (apiKey.isEmpty()) {
        printError(OpenAIError::missingAPIKey().description());
        return missingAPIKey;
    }

    const std::unique_ptr<AudioFileInput> file = files_.open(
        options_.wavPath, options_.fast ? AudioFileInput::Pacing::asFastAsPossible : AudioFileInput::Pacing::realTime);
    FileClock clock(platform_.clock);
    TimedFileInput input(*file, clock);
    GrantedPermission permission;
    SilentNotifications notifications;
    NoClipboard noClipboard;
    NoDialogs dialogs;
    ClipboardService& clipboard = useClipboard_ ? platform_.clipboard : static_cast<ClipboardService&>(noClipboard);

    const DictationServices services{clock, input, permission, clipboard, notifications, dialogs,
                                     [apiKey] { return apiKey; }};
    RecordingController controller(settings_, services, DictationParts::create(settings_, services));
    QEventLoop loop;
    int code = failed;
    QString lastError;
    bool ended = false;
    // The first outcome counts: a failed connection is followed by its failed text.
    auto end = [&](int exitCode, const QString& message = QString()) {
        if (ended)
            return;
        ended = true;
        code = exitCode;
        if (!message.isEmpty())
            lastError = message;
        loop.exit();
    };
    QObject::connect(&controller.delivery(), &TranscriptDelivery::errorShown, &loop, [&](const QString& message) {
        if (!ended)
            lastError = message;
    });
    QObject::connect(&controller, &RecordingController::startFailed, &loop, [&](const StartFailure& failure) {
        end(failure.reason == StartFailure::Reason::connection ? connectionFailed : failed);
    });
    QObject::connect(&controller, &RecordingController::connectionFailed, &loop, [&](const ServiceError& error) {
        end(connectionFailed, QStringLiteral("Verbindung fehlgeschlagen: ") + error.description());
    });
    QObject::connect(&controller, &RecordingController::recordingDiscarded, &loop,
                     [&] { end(failed, QStringLiteral("The recording is too short to transcribe")); });
    QObject::connect(&controller, &RecordingController::speechNotHeard, &loop,
                     [&] { end(failed, QStringLiteral("Keine Sprache erkannt")); });
    QObject::connect(&controller.delivery(), &TranscriptDelivery::transcriptionFinished, &loop,
                     [&](bool succeeded) { end(succeeded ? success : failed); });
    // The end of the file ends the recording, as the second press of the hot key would.
    file->setFinishedHandler([&controller] {
        QMetaObject::invokeMethod(&controller, [&controller] { controller.stopRecording(); }, Qt::QueuedConnection);
    });

    controller.startRecording(RecordingTrigger::userInitiated);
    loop.exec();

    if (code != success) {
        printError(lastError.isEmpty() ? QStringLiteral("Transcription failed") : lastError);
        return code;
    }
    text_ = controller.delivery().transcriptionText();
    return success;
}
