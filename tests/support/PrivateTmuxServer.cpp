#include "tests/support/PrivateTmuxServer.h"

#include <QProcess>

PrivateTmuxServer::PrivateTmuxServer()
    // A short base keeps the socket path well under the Unix-socket limit.
    : dir_(QStringLiteral("/tmp/parlovox-tmux-XXXXXX"))
{
}

PrivateTmuxServer::~PrivateTmuxServer() { kill(); }

TmuxTerminalAutomation::Options PrivateTmuxServer::options() const
{
    TmuxTerminalAutomation::Options options;
    options.serverArguments = serverArguments();
    options.terminals.clear();
    options.width = 200;
    options.height = 50;
    return options;
}

std::optional<QString> PrivateTmuxServer::run(const QStringList& arguments) const
{
    QProcess process;
    process.start(QStringLiteral("tmux"), serverArguments() + arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

void PrivateTmuxServer::kill() const { run({QStringLiteral("kill-server")}); }
