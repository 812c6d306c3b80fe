#pragma once

#include <QList>
#include <QString>

#include <optional>

// Read access to the running processes.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Direct children of pid, in ascending pid order.
    virtual QList<qint64> children(qint64 pid) = 0;
    // The executable's short name (as ps shows it), when the process exists.
    virtual std::optional<QString> name(qint64 pid) = 0;
    // The current working directory, when it can be read.
    virtual std::optional<QString> workingDirectory(qint64 pid) = 0;
};
