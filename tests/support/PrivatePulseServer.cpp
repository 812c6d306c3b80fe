#include "tests/support/PrivatePulseServer.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

PrivatePulseServer::~PrivatePulseServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(1000);
    }
}

bool PrivatePulseServer::start(int sampleRate)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        reason_ = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    const QString socket = dir_.filePath(QStringLiteral("native"));
    socket_ = socket;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    // Off every bus and display: a second private server would otherwise lose the
    // race for the org.PulseAudio1 name on a shared session bus and quit.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/parlovox-test-bus"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                             QStringLiteral("-L"),
                             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                             QStringLiteral("-L"), QStringLiteral("module-sine-source rate=%1").arg(sampleRate)});
    if (!process_.waitForStarted(5000)) {
        reason_ = QStringLiteral("pulseaudio did not start");
        return false;
    }
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(socket) || process_.state() == QProcess::NotRunning; }, 10000)
        || !QFileInfo::exists(socket)) {
        reason_ = QStringLiteral("pulseaudio did not open its socket");
        return false;
    }
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return true;
}

int PrivatePulseServer::loadModule(const QString& moduleAndArguments)
{
    QByteArray output;
    if (!runPactl(QStringList{QStringLiteral("load-module")} + QProcess::splitCommand(moduleAndArguments), &output))
        return -1;
    bool ok = false;
    const int index = output.trimmed().toInt(&ok);
    return ok ? index : -1;
}

bool PrivatePulseServer::unloadModule(int index)
{
    return runPactl({QStringLiteral("unload-module"), QString::number(index)});
}

bool PrivatePulseServer::runPactl(const QStringList& arguments, QByteArray* output)
{
    if (process_.state() != QProcess::Running) {
        reason_ = QStringLiteral("pulseaudio is not running");
        return false;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (program.isEmpty()) {
        reason_ = QStringLiteral("pactl is not installed");
        return false;
    }
    QProcess pactl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket_);
    pactl.setProcessEnvironment(env);
    pactl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pactl.start(program, arguments);
    if (!pactl.waitForFinished(5000)) {
        pactl.kill();
        pactl.waitForFinished(1000);
        reason_ = QStringLiteral("pactl %1 did not finish").arg(arguments.join(QLatin1Char(' ')));
        return false;
    }
    if (pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0) {
        reason_ = QStringLiteral("pactl %1 failed").arg(arguments.join(QLatin1Char(' ')));
        return false;
    }
    if (output)
        *output = pactl.readAllStandardOutput();
    return true;
}
