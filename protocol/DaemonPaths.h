#pragma once

#include <QString>

// Where the application, the daemon and parlovox-ctl meet: the socket, and the
// data folder that holds the daemon executable and its state file.
struct DaemonPaths {
    QString socketPath = defaultSocketPath();
    QString dataDirectory = defaultDataDirectory();

    QString executablePath() const;  // <data>/RederiVidava
    QString stateFilePath() const;   // <data>/daemon-state.json

    // $XDG_RUNTIME_DIR/parlovox-daemon.sock, a folder only this user may enter;
    // /tmp/parlovox-daemon.sock when the variable is unset (or not an absolute path).
    static QString defaultSocketPath();
    static QString defaultDataDirectory();  // $XDG_DATA_HOME/Parlovox
};
