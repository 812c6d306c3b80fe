#include "claude/DaemonLauncher.h"

#include "common/ChangeNotify.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <unistd.h>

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

DaemonLauncher::DaemonLauncher(DaemonPaths paths, Clock& clock, ProcessRunner& processes, QObject* parent)
    : QObject(parent)
    , paths_(std::move(paths))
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

bool DaemonLauncher::isInstalled(const QString& executablePath)
{
    const QFileInfo executable(executablePath);
    return executable.isFile() && executable.isExecutable();
}

void DaemonLauncher::setStarting(bool starting)
{
    changeAndNotify(this, starting_, starting, &DaemonLauncher::startingChanged, starting);
}

void DaemonLauncher::start()
{
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] startDaemon() called");
    const QString path = paths_.executablePath();
    if (!isInstalled(path)) {
        emit failed(QStringLiteral("Binary nicht gefunden. Bitte zuerst builden:\n") + buildCommand(path));
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] ERROR: Daemon binary not found at ") + path;
        return;
    }
    if (starting_) {
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] WARNING: startDaemon() called while already starting — ignoring");
        return;
    }
    setStarting(true);
    killOrphanedDaemons();
    removeSocketFile(QStringLiteral("[APP] Removed stale socket before start: "));

    resetStateFile();
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Reset daemon state file");
    step_->start(std::chrono::milliseconds(500), false, [this] { launch(); });
}

void DaemonLauncher::resetStateFile()
{
    // The kept session history survives the reset: the daemon lists the sessions
    // that were running at its last stop as "interrupted" from it.
    QJsonObject reset{{QStringLiteral("activeSessions"), QJsonArray()},
                      {QStringLiteral("cleanShutdown"), true},
                      {QStringLiteral("daemonPid"), 0}};
    QFile previous(paths_.stateFilePath());
    if (previous.open(QIODevice::ReadOnly)) {
        const QJsonValue sessions = QJsonDocument::fromJson(previous.readAll()).object().value(QLatin1String("sessions"));
        if (sessions.isArray())
            reset.insert(QStringLiteral("sessions"), sessions);
    }
    QSaveFile state(paths_.stateFilePath());
    if (state.open(QIODevice::WriteOnly)) {
        state.write(QJsonDocument(reset).toJson(QJsonDocument::Compact));
        state.commit();
    }
}

void DaemonLauncher::startLater(std::chrono::milliseconds delay)
{
    step_->start(delay, false, [this] { start(); });
}

void DaemonLauncher::launch()
{
    const QString path = paths_.executablePath();
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Launching daemon at ") + path;
    ProcessRunner::Launch launched = processes_.start(path, {});
    if (!launched.process) {
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] ERROR: Failed to launch daemon: ") + launched.error;
        setStarting(false);
        emit failed(QStringLiteral("Start fehlgeschlagen: ") + launched.error);
        return;
    }
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Daemon process launched (PID %1)").arg(launched.process->pid());
    daemonProcess_ = std::move(launched.process);
    setStarting(false);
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
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] WARNING: Daemon exited immediately (code %1)").arg(status);
        if (!text.isEmpty())
            qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Daemon stderr: ") + text.left(500);
        daemonProcess_.reset();
        emit failed(QStringLiteral("Daemon beendet sich sofort (Exit Code %1). ").arg(status) + text.left(200));
        return;
    }
    step_->start(std::chrono::milliseconds(1000), false, [this] {
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Connecting to daemon...");
        emit ready();
    });
}

QStringList DaemonLauncher::orphanMatchArguments()
{
    return {QStringLiteral("-x"), QStringLiteral("-u"), QString::number(geteuid()), QStringLiteral("RederiVidava")};
}

void DaemonLauncher::killOrphanedDaemons()
{
    const ProcessRunner::Result result = processes_.run(QStringLiteral("/usr/bin/pkill"), orphanMatchArguments());
    if (!result.launched)
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] pkill failed: ") + result.error;
    else if (result.exitStatus == 0)
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Killed orphaned daemon processes");
}

void DaemonLauncher::terminate(qint32 reportedPid)
{
    // A start still waiting would otherwise launch a daemon right after the stop.
    if (step_->isActive()) {
        step_->stop();
        setStarting(false);
    }
    if (daemonProcess_ && daemonProcess_->isRunning()) {
        daemonProcess_->terminate();
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Terminated daemon process");
    } else if (reportedPid > 0) {
        // Pid 0 or -1 would signal our own process group or every process we may signal.
        processes_.sendSignal(reportedPid, sigterm);
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Sent SIGTERM to daemon PID %1").arg(reportedPid);
    }
    daemonProcess_.reset();
}

void DaemonLauncher::removeLeftovers()
{
    killOrphanedDaemons();
    removeSocketFile(QStringLiteral("[APP] Removed stale socket file: "));
}

void DaemonLauncher::removeSocketFile(const QString& logPrefix)
{
    const QString path = paths_.socketPath;
    // exists() follows links; a dangling link or a socket must go too.
    if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
        return;
    QFile::remove(path);
    qCInfo(lcClaude).noquote() << logPrefix + path;
}
