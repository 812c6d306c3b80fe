#include "protocol/DaemonPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString executableName = QStringLiteral("RederiVidava");

} // namespace

QString DaemonPaths::userExecutablePath() const { return dataDirectory + QLatin1Char('/') + executableName; }

QString DaemonPaths::executablePath() const
{
    const QString user = userExecutablePath();
    if (isExecutableFile(user))
        return user;
    for (const QString& bundled : bundledExecutables) {
        if (isExecutableFile(bundled))
            return bundled;
    }
    return user;
}

QString DaemonPaths::stateFilePath() const { return dataDirectory + QStringLiteral("/daemon-state.json"); }

QString DaemonPaths::defaultSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime) + QStringLiteral("/parlovox-daemon.sock");
    return QStringLiteral("/tmp/parlovox-daemon.sock");
}

QString DaemonPaths::defaultDataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Parlovox");
}

QStringList DaemonPaths::defaultBundledExecutables()
{
    if (!QCoreApplication::instance())
        return {};
    const QDir programDirectory(QCoreApplication::applicationDirPath());
    return {QDir::cleanPath(programDirectory.filePath(QStringLiteral(PARLOVOX_DAEMON_DIR_FROM_BINDIR "/")
                                                      + executableName)),
            QDir::cleanPath(programDirectory.filePath(QStringLiteral("../daemon/") + executableName))};
}

bool DaemonPaths::isExecutableFile(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}
