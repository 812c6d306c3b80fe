#include "protocol/DaemonPaths.h"

#include <QStandardPaths>

QString DaemonPaths::executablePath() const { return dataDirectory + QStringLiteral("/RederiVidava"); }

QString DaemonPaths::stateFilePath() const { return dataDirectory + QStringLiteral("/daemon-state.json"); }

QString DaemonPaths::defaultSocketPath() { return QStringLiteral("/tmp/parlovox-daemon.sock"); }

QString DaemonPaths::defaultDataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Parlovox");
}
