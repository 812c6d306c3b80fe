#include "platform/linux/proc/QtProcessRunner.h"

#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/types.h>
#include <utility>

namespace {

// What a child writes to standard error joins ours (the journal, a terminal)
// instead of piling up unread in a pipe buffer; the text is returned too.
QByteArray forwardStandardError(QProcess& process)
{
    const QByteArray chunk = process.readAllStandardError();
    std::fwrite(chunk.constData(), 1, static_cast<size_t>(chunk.size()), stderr);
    std::fflush(stderr);
    return chunk;
}

class QtChildProcess final : public ChildProcess {
public:
    explicit QtChildProcess(std::unique_ptr<QProcess> process)
        : process_(std::move(process))
        , pid_(process_->processId())
    {
        forwarding_ = QObject::connect(process_.get(), &QProcess::readyReadStandardError, process_.get(),
                                       [this] { keep(forwardStandardError(*process_)); });
    }
    ~QtChildProcess() override
    {
        QObject::disconnect(forwarding_);
        // QProcess kills its child when destroyed; let a running child live on,
        // its standard error still passed on.
        if (process_->state() != QProcess::NotRunning) {
            QProcess* orphan = process_.release();
            QObject::connect(orphan, &QProcess::readyReadStandardError, orphan, [orphan] { forwardStandardError(*orphan); });
            QObject::connect(orphan, &QProcess::finished, orphan, &QObject::deleteLater);
        }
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

    QByteArray readStandardError() override
    {
        keep(forwardStandardError(*process_));
        return std::exchange(tail_, {});
    }

    void terminate() override { process_->terminate(); }

private:
    static constexpr qsizetype tailLimit = 4096;

    void keep(const QByteArray& chunk)
    {
        tail_ += chunk;
        if (tail_.size() > tailLimit)
            tail_.remove(0, tail_.size() - tailLimit);
    }

    std::unique_ptr<QProcess> process_;
    qint64 pid_;
    QMetaObject::Connection forwarding_;
    QByteArray tail_;  // the end of what was written since the last read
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

ProcessRunner::Result QtProcessRunner::run(const QString& program, const QStringList& arguments,
                                           std::chrono::milliseconds timeout)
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
    result.launched = true;
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished(1000);
        result.timedOut = true;
        result.error = QStringLiteral("timed out after %1 ms").arg(timeout.count());
        return result;
    }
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
