#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the `claude` command is installed. Looked up by this application and
// started by its absolute path: the login shell of a terminal pane may reset
// PATH in its profile and drop the per-user folders installs put it in.
class ClaudeExecutableLocator {
public:
    struct Places {
        QStringList path;  // the folders of PATH, in order
        QString home;
    };
    // PATH and HOME of this process as they are now.
    static Places ofThisProcess();
    // The folders the usual per-user installs (native installer, npm with a
    // user prefix, a local npm install) put the command in, under home.
    static QStringList perUserFolders(const QString& home);
    // The absolute path of the first executable "claude" on PATH, then in the
    // per-user folders; none when there is none. Relative PATH entries do not count.
    static std::optional<QString> locate(const Places& places);
    // What the window says when there is none.
    static QString notFoundHint();
};
