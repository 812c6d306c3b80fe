#include "protocol/DaemonPaths.h"

#include <QDir>
#include <QStandardPaths>

QString DaemonPaths::executablePath() const { return dataDirectory + QStringLiteral("/RederiVidava"); }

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
