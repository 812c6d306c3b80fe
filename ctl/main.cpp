#include "ctl/BusClient.h"
#include "ctl/ClaudeCommands.h"
#include "ctl/ClaudeStartCommand.h"
#include "ctl/DictationCommands.h"
#include "ctl/WorkspaceCommands.h"
#include "platform/linux/socket/SocketPeerCredentials.h"
#include "protocol/DaemonPaths.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// One entry per command group; a group parses the arguments after its name.
struct CommandGroup {
    const char* name;
    const char* usage;
    int (*run)(const QStringList&, const BusClient&, QTextStream&, QTextStream&);
};

const CommandGroup groups[] = {
    {"workspace", WorkspaceCommands::usage, WorkspaceCommands::run},
    {"dictation", DictationCommands::usage, DictationCommands::run},
};

int usage(QTextStream& err)
{
    err << "usage: parlovox-ctl COMMAND ...\n";
    err << "  --version   print the version\n";
    for (const CommandGroup& group : groups)
        err << group.usage;
    for (const QString& line : ClaudeCommands::usageLines())
        err << "  " << line << "\n";
    err << "  claude-start --repo DIR [--disable-tools A,B] \"PROMPT\"   start a headless Claude Code session in the daemon\n";
    err.flush();
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help"))
        return usage(err);
    if (arguments.first() == QLatin1String("--version")) {
        out << "parlovox-ctl " PARLOVOX_VERSION "\n";
        return 0;
    }

    // Straight to the daemon's socket: works without the application.
    if (arguments.first() == QLatin1String("claude-start"))
        return ClaudeStartCommand::run(arguments.mid(1), {DaemonPaths::defaultSocketPath()}, SocketPeerCredentials(), out, err);
    if (const auto code = ClaudeCommands::run(arguments, QDBusConnection::sessionBus(), out, err))
        return *code;

    for (const CommandGroup& group : groups) {
        if (arguments.first() != QLatin1String(group.name))
            continue;
        const BusClient bus;
        if (!bus.isRunning()) {
            err << "parlovox-ctl: Parlovox is not running" << Qt::endl;
            return 1;
        }
        return group.run(arguments.mid(1), bus, out, err);
    }
    return usage(err);
}
