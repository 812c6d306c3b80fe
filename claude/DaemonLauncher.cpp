#include "claude/DaemonLauncher.h"

#include "claude/ClaudeSessionManager.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

constexpr int sigterm = 15;

QString shellQuoted(const QString& text)
{
    if (!text.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9_./+-]"))))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

DaemonLauncher::DaemonLauncher(ClaudeSessionManager& manager, Clock& clock, ProcessRunner& processes)
    : manager_(manager)
    , clock_(clock)
    , processes_(processes)
    , step_(clock.createTimer())
{
}

DaemonLauncher::~DaemonLauncher() = default;

QString DaemonLauncher::buildCommand(const QString& executablePath)
{
    return QStringLiteral("cmake -S . -B build -G Ninja && cmake --build build --target RederiVidava"
                          " && install -D -m 755 build/daemon/RederiVidava ")
        + shellQuoted(executablePath) + QStringLiteral("   (oder scripts/run)");
}

void DaemonLauncher::start()
{
    Log::line(QStringLiteral("[APP] startDaemon() called"));
    const QString path = manager_.executablePath();
    const QFileInfo executable(path);
    if (!executable.isFile() || !executable.isExecutable()) {
        manager_.setDaemonStartError(QStringLiteral("Binary nicht gefunden. Bitte zuerst builden:\n") + buildCommand(path));
        Log::line(QStringLiteral("[APP] ERROR: Daemon binary not found at ") + path);
        return;
    }
    if (manager_.isDaemonStarting()) {
        Log::line(QStringLiteral("[APP] WARNING: startDaemon() called while already starting — ignoring"));
        return;
    }
    manager_.setDaemonStarting(true);
    manager_.setDaemonStartError(std::nullopt);
    killOrphanedDaemons();
    removeSocketFile(QStringLiteral("[APP] Removed stale socket before start: "));

    QSaveFile state(manager_.stateFilePath());
    if (state.open(QIODevice::WriteOnly)) {
        state.write(R"({"activeSessions":[],"cleanShutdown":true,"daemonPid":0})");
        state.commit();
    }
    Log::line(QStringLiteral("[APP] Reset daemon state file"));
    step_->start(std::chrono::milliseconds(500), false, [this] { launch(); });
}

void DaemonLauncher::launch()
{
    const QString path = manager_.executablePath();
    Log::line(QStringLiteral("[APP] Launching daemon at ") + path);
    ProcessRunner::Launch launched = processes_.start(path, {});
    if (!launched.process) {
        Log::line(QStringLiteral("[APP] ERROR: Failed to launch daemon: ") + launched.error);
        manager_.setDaemonStarting(false);
        manager_.setDaemonStartError(QStringLiteral("Start fehlgeschlagen: ") + launched.error);
        return;
    }
    Log::line(QStringLiteral("[APP] Daemon process launched (PID %1)").arg(launched.process->pid()));
    daemonProcess_ = std::move(launched.process);
    manager_.setDaemonStarting(false);
    step_->start(std::chrono::milliseconds(500), false, [this] { checkEarlyExit(); });
}

void DaemonLauncher::checkEarlyExit()
{
    if (daemonProcess_ && !daemonProcess_->isRunning()) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(daemonProcess_->readStandardError());
        if (decoder.hasError())
            text.clear();
        const int status = daemonProcess_->exitStatus();
        Log::line(QStringLiteral("[APP] WARNING: Daemon exited immediately (code %1)").arg(status));
        if (!text.isEmpty())
            Log::line(QStringLiteral("[APP] Daemon stderr: ") + text.left(500));
        manager_.setDaemonStartError(QStringLiteral("Daemon beendet sich sofort (Exit Code %1). ").arg(status) + text.left(200));
        manager_.setDaemonStarting(false);
        daemonProcess_.reset();
        return;
    }
    step_->start(std::chrono::milliseconds(1000), false, [this] {
        Log::line(QStringLiteral("[APP] Connecting to daemon..."));
        manager_.connect();
    });
}

void DaemonLauncher::killOrphanedDaemons()
{
    const ProcessRunner::Result result =
        processes_.run(QStringLiteral("/usr/bin/pkill"), {QStringLiteral("-f"), QStringLiteral("RederiVidava")});
    if (!result.launched)
        Log::line(QStringLiteral("[APP] pkill failed: ") + result.error);
    else if (result.exitStatus == 0)
        Log::line(QStringLiteral("[APP] Killed orphaned daemon processes"));
}

void DaemonLauncher::stop()
{
    // A start still waiting would otherwise launch a daemon right after the stop.
    if (step_->isActive()) {
        step_->stop();
        manager_.setDaemonStarting(false);
    }
    if (daemonProcess_ && daemonProcess_->isRunning()) {
        daemonProcess_->terminate();
        Log::line(QStringLiteral("[APP] Terminated daemon process"));
    } else if (const auto& status = manager_.daemonStatus()) {
        // Pid 0 or -1 would signal our own process group or every process we may signal.
        if (status->pid > 0) {
            processes_.sendSignal(status->pid, sigterm);
            Log::line(QStringLiteral("[APP] Sent SIGTERM to daemon PID %1").arg(status->pid));
        }
    }
    daemonProcess_.reset();
    manager_.disconnect();
    killOrphanedDaemons();
    removeSocketFile(QStringLiteral("[APP] Removed stale socket file: "));
}

void DaemonLauncher::restart()
{
    stop();
    step_->start(std::chrono::milliseconds(1000), false, [this] { start(); });
}

void DaemonLauncher::removeSocketFile(const QString& logPrefix)
{
    const QString path = manager_.socketPath();
    // exists() follows links; a dangling link or a socket must go too.
    if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
        return;
    QFile::remove(path);
    Log::line(logPrefix + path);
}
