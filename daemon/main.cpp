#include "daemon/CommandProcessor.h"
#include "daemon/DaemonServer.h"
#include "daemon/InstanceLock.h"
#include "daemon/SessionSupervisor.h"
#include "daemon/SessionTable.h"
#include "daemon/SpeechQueue.h"
#include "daemon/StateFile.h"
#include "daemon/TerminationSignals.h"
#include "platform/Log.h"
#include "platform/linux/proc/ProcfsProcessInspector.h"
#include "platform/linux/proc/QtSessionProcessLauncher.h"
#include "platform/linux/pulse/PulseSinks.h"
#include "platform/linux/socket/SocketPeerCredentials.h"
#include "platform/linux/time/SystemClock.h"
#include "protocol/DaemonPaths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Command line first, then the environment, then the built-in default.
QString option(const QCommandLineParser& parser, const QString& name, const char* variable, const QString& fallback)
{
    if (parser.isSet(name))
        return parser.value(name);
    if (!qEnvironmentVariableIsEmpty(variable))
        return qEnvironmentVariable(variable);
    return fallback;
}

// The espeak-ng voice from the application's "ttsLanguage" setting ("de-DE", "en", ...).
QString voiceFromSettings()
{
    QSettings settings(QStringLiteral("Parlovox"), QStringLiteral("Parlovox"));
    const QString language = settings.value(QStringLiteral("ttsLanguage")).toString();
    static const QRegularExpression voiceName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_+-]{0,31}$"));
    return voiceName.match(language).hasMatch() ? language : QStringLiteral("de");
}

} // namespace

int main(int argc, char* argv[])
{
    // Socket and state file are for this user only.
    ::umask(077);
    // A client that vanishes mid-write must not end the daemon.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    Log::install();
    QCoreApplication::setApplicationName(QStringLiteral("RederiVidava"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(CommandProcessor::version));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Parlovox daemon: Claude Code sessions and speech output"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("socket"), QStringLiteral("Socket path (env PARLOVOX_DAEMON_SOCKET)."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("state-file"), QStringLiteral("State file (env PARLOVOX_DAEMON_STATE_FILE)."), QStringLiteral("path")});
    parser.addOption({QStringLiteral("speech-wav-dir"),
                      QStringLiteral("Write spoken sentences as WAV files into this folder instead of playing them "
                                     "(env PARLOVOX_SPEECH_WAV_DIR)."),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("claude"), QStringLiteral("The Claude Code command (env PARLOVOX_CLAUDE), 'claude' in PATH by default."),
                      QStringLiteral("program")});
    parser.addOption({QStringLiteral("heartbeat-ms"), QStringLiteral("Heartbeat interval in milliseconds."),
                      QStringLiteral("ms"), QStringLiteral("10000")});
    parser.addOption({QStringLiteral("session-idle-seconds"),
                      QStringLiteral("End the process of a session whose turn is over after this many seconds "
                                     "without input; its next input resumes it."),
                      QStringLiteral("seconds"), QStringLiteral("600")});
    parser.process(app);

    const DaemonPaths defaults;
    const QString socketPath = option(parser, QStringLiteral("socket"), "PARLOVOX_DAEMON_SOCKET", defaults.socketPath);
    const QString statePath =
        option(parser, QStringLiteral("state-file"), "PARLOVOX_DAEMON_STATE_FILE", defaults.stateFilePath());
    const QString wavFolder = option(parser, QStringLiteral("speech-wav-dir"), "PARLOVOX_SPEECH_WAV_DIR", QString());
    const QString claudeProgram = option(parser, QStringLiteral("claude"), "PARLOVOX_CLAUDE", QStringLiteral("claude"));
    const int heartbeatMs = qMax(10, parser.value(QStringLiteral("heartbeat-ms")).toInt());
    const int idleSeconds = qMax(1, parser.value(QStringLiteral("session-idle-seconds")).toInt());

    // Before the state file is read: a daemon still shutting down would write it after us.
    InstanceLock lock(statePath + QStringLiteral(".lock"));
    QString lockError;
    if (!lock.acquire(&lockError)) {
        std::fprintf(stderr, "RederiVidava: %s\n", qPrintable(lockError));
        return 1;
    }

    QElapsedTimer uptime;
    uptime.start();
    const qint64 pid = QCoreApplication::applicationPid();
    SystemClock clock;
    QtSessionProcessLauncher launcher;
    ProcfsProcessInspector processes;
    SpeechQueue speech(wavFolder, clock);
    PulseSinks sinks;
    StateFile state(statePath);
    DaemonServer* serverRef = nullptr;

    SessionSupervisor::Services sessionServices;
    sessionServices.launcher = &launcher;
    sessionServices.clock = &clock;
    sessionServices.state = &state;
    sessionServices.processes = &processes;
    sessionServices.claudeProgram = claudeProgram;
    sessionServices.daemonPid = pid;
    sessionServices.idleLimit = std::chrono::seconds(idleSeconds);
    sessionServices.broadcast = [&serverRef](const SocketMessage& message) {
        if (serverRef)
            serverRef->broadcast(message);
    };
    SessionSupervisor supervisor(sessionServices);
    supervisor.restore();

    // Installed before the socket exists, so a signal never skips its removal.
    // Sessions end before the socket goes away; a second signal does not wait.
    TerminationSignals termination;
    bool stopping = false;
    QObject::connect(&termination, &TerminationSignals::received, &app, [&supervisor, &stopping](int signal) {
        qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Signal %1 received, shutting down").arg(signal);
        if (std::exchange(stopping, true)) {
            QCoreApplication::quit();
            return;
        }
        supervisor.shutdown([] { QCoreApplication::quit(); });
    });

    CommandProcessor::Services services;
    services.sessions = &supervisor.table();
    services.supervisor = &supervisor;
    services.speech = &speech;
    services.devices = &sinks;
    services.voice = voiceFromSettings;
    services.uptimeSeconds = [&uptime] { return static_cast<double>(uptime.nsecsElapsed()) / 1e9; };
    services.pid = pid;
    CommandProcessor processor(services);

    const SocketPeerCredentials credentials;
    DaemonServer server(socketPath, processor, credentials, heartbeatMs);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "RederiVidava: cannot listen on %s: %s\n", qPrintable(socketPath), qPrintable(error));
        return 1;
    }
    serverRef = &server;
    supervisor.persist(false);
    qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] RederiVidava %1 listening on %2 (PID %3)")
                  .arg(QString::fromLatin1(CommandProcessor::version), socketPath)
                  .arg(pid);

    QCoreApplication::exec();

    serverRef = nullptr;
    server.stop();
    supervisor.persist(true);
    qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Stopped");
    return 0;
}
