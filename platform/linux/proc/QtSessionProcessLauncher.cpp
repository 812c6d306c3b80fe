#include "platform/linux/proc/QtSessionProcessLauncher.h"

#include "platform/Log.h"
#include "protocol/LineFramer.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

namespace {

class QtSessionProcess final : public SessionProcess {
public:
    QtSessionProcess(QProcess* process, qint64 pid)
        : process_(process)
        , pid_(pid)
    {
    }
    ~QtSessionProcess() override
    {
        if (!process_)
            return;
        process_->disconnect();
        if (process_->state() != QProcess::NotRunning) {
            signalGroup(SIGKILL);
            process_->waitForFinished(1000);
        }
        // May be destroyed from inside one of its own signals.
        process_->deleteLater();
    }

    qint64 pid() const override { return pid_; }
    bool write(const QByteArray& bytes) override
    {
        if (!process_ || process_->state() != QProcess::Running)
            return false;
        if (process_->bytesToWrite() + bytes.size() > maxUnreadInput) {
            qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Claude Code (PID %1) does not read its input (%2 bytes waiting); refused %3 more")
                                                 .arg(pid_)
                                                 .arg(process_->bytesToWrite())
                                                 .arg(bytes.size());
            return false;
        }
        return process_->write(bytes) == bytes.size();
    }
    void closeInput() override
    {
        if (process_)
            process_->closeWriteChannel();
    }
    void signalGroup(int signal) override
    {
        if (pid_ > 1)
            ::kill(static_cast<pid_t>(-pid_), signal);
    }

private:
    QPointer<QProcess> process_;
    qint64 pid_;
};

} // namespace

QtSessionProcessLauncher::QtSessionProcessLauncher(std::chrono::milliseconds startTimeout)
    : startTimeout_(startTimeout)
{
}

SessionProcessLauncher::Launch QtSessionProcessLauncher::launch(const QString& program, const QStringList& arguments,
                                                                const QString& workingDirectory, Callbacks callbacks)
{
    const QString resolved = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (resolved.isEmpty() || !QFileInfo(resolved).isExecutable())
        return {nullptr, QStringLiteral("'%1' was not found or is not executable").arg(program)};

    auto* process = new QProcess;
    process->setWorkingDirectory(workingDirectory);
    process->setChildProcessModifier([] { ::setpgid(0, 0); });

    auto out = std::make_shared<LineFramer>(maxLine);
    auto err = std::make_shared<LineFramer>(maxLine);
    auto forward = [](const LineFramer::Output& lines, const std::function<void(const QByteArray&)>& to) {
        if (lines.dropped > 0)
            qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Dropped %1 overlong output line(s) of a session").arg(lines.dropped);
        for (const QByteArray& line : lines.lines) {
            if (to)
                to(line);
        }
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, out, forward, callbacks] {
        forward(out->append(process->readAllStandardOutput()), callbacks.outputLine);
    });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, err, forward, callbacks] {
        forward(err->append(process->readAllStandardError()), callbacks.errorLine);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, out, err, forward, callbacks](int code, QProcess::ExitStatus status) {
                         // Whatever came with the end, and an unterminated last line.
                         forward(out->append(process->readAllStandardOutput() + '\n'), callbacks.outputLine);
                         forward(err->append(process->readAllStandardError() + '\n'), callbacks.errorLine);
                         if (callbacks.finished)
                             callbacks.finished(code, status == QProcess::CrashExit);
                     });

    process->start(resolved, arguments);
    if (!process->waitForStarted(static_cast<int>(startTimeout_.count()))) {
        const QString error = process->errorString();
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        delete process;
        return {nullptr, QStringLiteral("'%1' could not be started: %2").arg(resolved, error)};
    }
    return {std::make_unique<QtSessionProcess>(process, process->processId()), {}};
}
