#include "platform/linux/proc/QtProcessRunner.h"

#include <QProcess>

#include <csignal>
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
