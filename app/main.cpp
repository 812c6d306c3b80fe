#include "app/AppDelegate.h"
#include "app/LinuxPlatform.h"
#include "app/ListenCommand.h"
#include "app/TranscribeCommand.h"
#include "claude/ClaudeSessionManager.h"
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
        TranscribeCommand command(options, settings, services.dictation, display);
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
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Answer --version before touching the display.
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("parlovox %s\n", PARLOVOX_VERSION);
            return 0;
        }
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QString usageError;
    if (const auto listen = ListenCommand::parse(arguments, &usageError)) {
        if (!usageError.isEmpty()) {
            std::fprintf(stderr, "parlovox: %s\n", qPrintable(usageError));
            return ListenCommand::usageError;
        }
        return ListenCommand::execute(argc, argv, *listen);
    }
    if (const auto options = TranscribeCommand::parse(arguments, &usageError)) {
        if (!usageError.isEmpty()) {
            std::fprintf(stderr, "parlovox: %s\n", qPrintable(usageError));
            return TranscribeCommand::usageError;
        }
        return transcribe(argc, argv, *options);
    }

    if (!hasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "parlovox: a graphical session is needed (no DISPLAY or WAYLAND_DISPLAY is set)\n");
        return 2;
    }

    QApplication app(argc, argv);
    setApplicationNames();
    QApplication::setQuitOnLastWindowClosed(false);

    AppSettings& settings = AppSettings::shared();
    LinuxPlatform platform(settings);
    AppServices services = platform.services();
    ClaudeSessionManager::configureShared(services.claude);

    AppDelegate delegate(settings, services);
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
