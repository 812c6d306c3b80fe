#pragma once

#include <QList>
#include <QString>

#include <optional>

// Read access to the running processes.
class ProcessTable {
public:
    struct Groups {
        qint64 processGroup = 0;
        // The foreground process group of the controlling terminal; -1 without one.
        qint64 terminalForegroundGroup = -1;
    };

    virtual ~ProcessTable() = default;
    // Direct children of pid, in ascending pid order.
    virtual QList<qint64> children(qint64 pid) = 0;
    // The executable's short name (as ps shows it), when the process exists.
    virtual std::optional<QString> name(qint64 pid) = 0;
    // The current working directory, when it can be read.
    virtual std::optional<QString> workingDirectory(qint64 pid) = 0;
    // The process's group and its terminal's foreground group, when the process exists.
    virtual std::optional<Groups> groups(qint64 pid) = 0;
};
