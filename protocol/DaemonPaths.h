#pragma once

#include <QString>

// Where the application and the daemon meet: the socket, and the data folder
// that holds the daemon executable and its state file.
struct DaemonPaths {
    QString socketPath = defaultSocketPath();
    QString dataDirectory = defaultDataDirectory();

    QString executablePath() const;  // <data>/RederiVidava
    QString stateFilePath() const;   // <data>/daemon-state.json

    static QString defaultSocketPath();     // /tmp/parlovox-daemon.sock
    static QString defaultDataDirectory();  // $XDG_DATA_HOME/Parlovox
};
