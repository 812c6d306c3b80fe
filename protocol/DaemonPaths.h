#pragma once

#include <QString>
#include <QStringList>

// Where the application, the daemon and parlovox-ctl meet: the socket, and the
// data folder that holds the daemon executable and its state file.
struct DaemonPaths {
    QString socketPath = defaultSocketPath();
    QString dataDirectory = defaultDataDirectory();
    // Daemons that come with the program, tried in order when the data folder holds none.
    QStringList bundledExecutables = defaultBundledExecutables();

    QString userExecutablePath() const;  // <data>/RederiVidava
    // The user's daemon when it may be executed, else the first bundled one that
    // may, else the user's path (where a build would be installed).
    QString executablePath() const;
    QString stateFilePath() const;   // <data>/daemon-state.json

    // $XDG_RUNTIME_DIR/parlovox-daemon.sock, a folder only this user may enter;
    // /tmp/parlovox-daemon.sock when the variable is unset (or not an absolute path).
    static QString defaultSocketPath();
    static QString defaultDataDirectory();  // $XDG_DATA_HOME/Parlovox
    // Beside the running program: the installed daemon (<prefix>/libexec/parlovox
    // for <prefix>/bin), then the one of a build tree (build/daemon for build/app).
    static QStringList defaultBundledExecutables();
    // A file this user may execute: what a start needs.
    static bool isExecutableFile(const QString& path);
};
