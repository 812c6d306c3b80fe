#include "tests/support/PrivateTmuxServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>

PrivateTmuxServer::PrivateTmuxServer()
    // A short base keeps the socket path well under the Unix-socket limit.
    : dir_(QStringLiteral("/tmp/parlovox-tmux-XXXXXX"))
{
}

PrivateTmuxServer::~PrivateTmuxServer()
{
    kill();
    // Programs run in the sessions may leave read-only files and folders behind,
    // and may still be writing for a moment after the server has gone.
    for (int attempt = 0; attempt < 3 && QDir(dir_.path()).exists(); ++attempt) {
        if (attempt > 0)
            QThread::msleep(200);
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QDir(dir_.path()).removeRecursively();
    }
}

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
