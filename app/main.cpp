#include "claude/ClaudeSessionManager.h"
#include "platform/Log.h"
#include "platform/SystemClock.h"
#include "platform/linux/keyring/KeychainSecretStore.h"
#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/socket/LinuxUnixSocketClient.h"
#include "settings/ApiKeyStore.h"
#include "settings/AppSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[])
{
    // Answer --version before touching the display.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("parlovox %s\n", PARLOVOX_VERSION);
            return 0;
        }
    }
    if (!hasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "parlovox: a graphical session is needed (no DISPLAY or WAYLAND_DISPLAY is set)\n");
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parlovox"));
    QApplication::setOrganizationName(QStringLiteral("Parlovox"));
    QApplication::setApplicationVersion(QStringLiteral(PARLOVOX_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    AppSettings& settings = AppSettings::shared();
    KeychainSecretStore secrets;
    ApiKeyStore apiKeys(settings, secrets, QStringLiteral(PARLOVOX_DEFAULT_API_KEY));
    apiKeys.migrate();

    SystemClock clock;
    QtProcessRunner processes;
    LinuxUnixSocketClient sockets;
    ClaudeSessionManager::Environment claude;
    claude.clock = &clock;
    claude.processes = &processes;
    claude.sockets = &sockets;
    claude.settings = &settings;
    ClaudeSessionManager::configureShared(claude);

    return QApplication::exec();
}
