#include "claude/DaemonLauncher.h"

#include "common/ChangeNotify.h"
#include "common/PrivateFile.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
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

bool DaemonLauncher::isInstalled(const QString& executablePath)
{
    return DaemonPaths::isExecutableFile(executablePath);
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
    // A daemon still ending would remove the new one's socket and overwrite its
    // state file: wait for the ones asked to end, here or by an earlier stop.
    if (killOrphanedDaemons()) {
        if (const qint64 recorded = runningDaemonInStateFile(); recorded > 0 && !ending_.contains(recorded))
            ending_.append(recorded);
    }
    waitDeadline_ = clock_.steadyNow() + oldDaemonExitBound;
    waitForOldDaemons();
}

void DaemonLauncher::waitForOldDaemons()
{
    // Signal 0 only asks whether the process still exists.
    ending_.removeIf([this](qint64 pid) { return !processes_.sendSignal(pid, 0); });
    if (ending_.isEmpty()) {
        prepareAndLaunch();
        return;
    }
    if (clock_.steadyNow() >= waitDeadline_) {
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] WARNING: Old daemon (PID %1) still running after %2 s — starting anyway")
                                             .arg(ending_.first())
                                             .arg(oldDaemonExitBound.count() / 1000);
        ending_.clear();
        prepareAndLaunch();
        return;
    }
    qCDebug(lcClaude).noquote() << QStringLiteral("[APP] Waiting for the old daemon (PID %1) to exit").arg(ending_.first());
    step_->start(exitPollInterval, false, [this] { waitForOldDaemons(); });
}

void DaemonLauncher::prepareAndLaunch()
{
    removeSocketFile(QStringLiteral("[APP] Removed stale socket before start: "));
    resetStateFile();
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Reset daemon state file");
    step_->start(std::chrono::milliseconds(500), false, [this] { launch(); });
}

qint64 DaemonLauncher::runningDaemonInStateFile() const
{
    QFile file(paths_.stateFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QJsonObject state = QJsonDocument::fromJson(file.read(4 * 1024 * 1024)).object();
    if (state.value(QLatin1String("cleanShutdown")).toBool(true))
        return 0;
    return state.value(QLatin1String("daemonPid")).toInteger();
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
    PrivateFile::write(paths_.stateFilePath(), QJsonDocument(reset).toJson(QJsonDocument::Compact));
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

bool DaemonLauncher::killOrphanedDaemons()
{
    const ProcessRunner::Result result
        = processes_.run(QStringLiteral("/usr/bin/pkill"), orphanMatchArguments(), orphanCleanupTimeout);
    if (result.timedOut)
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] pkill did not finish: ") + result.error;
    else if (!result.launched)
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] pkill failed: ") + result.error;
    else if (result.exitStatus == 0)
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Killed orphaned daemon processes");
    return result.launched && result.exitStatus == 0;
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
        ending_.append(daemonProcess_->pid());
        qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Terminated daemon process");
    } else if (reportedPid > 0) {
        // Pid 0 or -1 would signal our own process group or every process we may signal.
        processes_.sendSignal(reportedPid, sigterm);
        ending_.append(reportedPid);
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
    QFile file(path);
    if (!file.remove()) {
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] WARNING: Could not remove the socket file %1: %2").arg(path, file.errorString());
        return;
    }
    qCInfo(lcClaude).noquote() << logPrefix + path;
}
