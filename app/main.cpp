#include "app/TrayShell.h"
#include "app/CommandLine.h"
#include "app/LinuxPlatform.h"
#include "app/ListenCommand.h"
#include "app/SessionBusService.h"
#include "app/TranscribeCommand.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Parlovox"));
    QCoreApplication::setOrganizationName(QStringLiteral("Parlovox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARLOVOX_VERSION));
}

// Scripted use: standard output carries the final text alone, every log line goes to standard error.
int transcribe(int argc, char* argv[], const TranscribeCommand::Options& options)
{
    std::fflush(stdout);
    const int textOut = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);

    int code = 0;
    QString text;
    {
        const bool display = hasDisplay() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
        std::unique_ptr<QCoreApplication> app = display ? std::make_unique<QApplication>(argc, argv)
                                                        : std::make_unique<QCoreApplication>(argc, argv);
        setApplicationNames();
        AppSettings& settings = AppSettings::shared();
        LinuxPlatform platform(settings);
        AppServices services = platform.services();
        TranscribeCommand command(options, settings, services.dictation, LinuxPlatform::audioFiles(), display);
        code = command.run();
        text = command.text();
    }

    std::fflush(stdout);
    dup2(textOut, STDOUT_FILENO);
    close(textOut);
    if (code == TranscribeCommand::success) {
        const QByteArray bytes = text.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    Log::install();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Decided before touching the display.
    const CommandLine::Parsed command = CommandLine::parse(arguments);
    switch (command.action) {
    case CommandLine::Action::printVersion:
        std::printf("parlovox %s\n", PARLOVOX_VERSION);
        return 0;
    case CommandLine::Action::usageError:
        std::fprintf(stderr, "parlovox: %s\n%s\n", qPrintable(command.error), qPrintable(CommandLine::usage()));
        return CommandLine::usageErrorExitCode;
    case CommandLine::Action::listen:
        return ListenCommand::execute(argc, argv, command.listen, LinuxPlatform::onDeviceRecognizers,
                                      LinuxPlatform::audioFiles());
    case CommandLine::Action::transcribe:
        return transcribe(argc, argv, command.transcribe);
    case CommandLine::Action::startTray:
        break;
    }

    if (!hasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "parlovox: a graphical session is needed (no DISPLAY or WAYLAND_DISPLAY is set)\n");
        return 2;
    }

    const bool throughXWayland = LinuxPlatform::preferXWayland();
    QApplication app(argc, argv);
    setApplicationNames();
    QApplication::setQuitOnLastWindowClosed(false);
    if (LinuxPlatform::isWaylandSession()) {
        qCInfo(lcApp).noquote() << (throughXWayland ? QStringLiteral("Wayland session: the windows run through XWayland")
                                                    : QStringLiteral("Wayland session: the windows run on the %1 platform")
                                                          .arg(QGuiApplication::platformName()));
    }

    // One Parlovox per session: the name is claimed before anything is built,
    // and a second start shows the running instance's window instead.
    SessionBusService bus;
    if (bus.start() == SessionBusService::Claim::taken) {
        const QString error = SessionBusService::showRunningInstance();
        if (error.isEmpty()) {
            qCInfo(lcApp).noquote() << QStringLiteral("Parlovox is already running: its window is shown");
            return 0;
        }
        std::fprintf(stderr, "parlovox: another instance holds %s but does not answer: %s\n",
                     qPrintable(SessionBusService::serviceName), qPrintable(error));
        return 1;
    }

    AppSettings& settings = AppSettings::shared();
    LinuxPlatform platform(settings);
    AppServices services = platform.services();

    TrayShell shell(settings, services, bus);
    shell.start();
    return QApplication::exec();
}
