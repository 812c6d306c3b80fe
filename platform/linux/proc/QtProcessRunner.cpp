#include "platform/linux/proc/QtProcessRunner.h"

#include <QProcess>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

class QtChildProcess final : public ChildProcess {
public:
    explicit QtChildProcess(std::unique_ptr<QProcess> process)
        : process_(std::move(process))
        , pid_(process_->processId())
    {
    }
    ~QtChildProcess() override
    {
        // QProcess kills its child when destroyed; let a running child live on.
        if (process_->state() != QProcess::NotRunning)
            process_.release()->setParent(nullptr);
    }

    qint64 pid() const override { return pid_; }

    bool isRunning() override
    {
        // Collects a pending exit without waiting for the event loop.
        if (process_->state() != QProcess::NotRunning)
            process_->waitForFinished(0);
        return process_->state() != QProcess::NotRunning;
    }

    // For a killed child QProcess reports the signal number as the exit code.
    int exitStatus() override { return process_->exitCode(); }

    QByteArray readStandardError() override { return process_->readAllStandardError(); }

    void terminate() override { process_->terminate(); }

private:
    std::unique_ptr<QProcess> process_;
    qint64 pid_;
};

} // namespace

ProcessRunner::Launch QtProcessRunner::start(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start();
    Launch launch;
    if (!process->waitForStarted()) {
        launch.error = process->errorString();
        return launch;
    }
    launch.process = std::make_unique<QtChildProcess>(std::move(process));
    return launch;
}

bool QtProcessRunner::startDetached(const QString& program, const QStringList& arguments, QString& error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    error = process.errorString();
    return false;
}

ProcessRunner::Result QtProcessRunner::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    Result result;
    if (!process.waitForStarted()) {
        result.error = process.errorString();
        return result;
    }
    process.waitForFinished(-1);
    result.launched = true;
    result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

bool QtProcessRunner::sendSignal(qint64 pid, int signal)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}

void QtProcessRunner::runCaptured(const QString& program, const QStringList& arguments,
                                  std::chrono::milliseconds timeout, std::function<void(Output)> onFinished)
{
    // The process deletes itself once it has reported; the guard timer is its child.
    auto* process = new QProcess();
    auto* guard = new QTimer(process);
    guard->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    auto done = std::make_shared<bool>(false);
    auto finish = [process, done, onFinished = std::move(onFinished)](Output output) {
        if (*done)
            return;
        *done = true;
        process->deleteLater();
        onFinished(std::move(output));
    };

    QObject::connect(guard, &QTimer::timeout, process, [process, timedOut] {
        *timedOut = true;
        process->kill();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, timedOut, timeout, finish](int exitCode, QProcess::ExitStatus status) {
                         Output output;
                         output.launched = true;
                         output.timedOut = *timedOut;
                         output.exitStatus = status == QProcess::NormalExit && !*timedOut ? exitCode : -1;
                         output.standardOutput = process->readAllStandardOutput();
                         output.standardError = process->readAllStandardError();
                         if (*timedOut)
                             output.error = QStringLiteral("timed out after %1 ms").arg(timeout.count());
                         finish(std::move(output));
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        // Crashes and time-outs end in finished(); only a failed start ends here.
        if (error != QProcess::FailedToStart)
            return;
        Output output;
        output.error = process->errorString();
        // Queued: the caller must not be re-entered from inside runCaptured().
        QTimer::singleShot(0, process, [finish, output] { finish(output); });
    });

    process->setProgram(program);
    process->setArguments(arguments);
    process->start();
    process->closeWriteChannel();
    guard->start(timeout);
}
