#pragma once

#include "platform/ProcessTable.h"

#include <QString>

// Processes as /proc shows them. The root is a parameter so tests can point
// it at a fixture tree.
class ProcProcessTable final : public ProcessTable {
public:
    explicit ProcProcessTable(const QString& procRoot = QStringLiteral("/proc"));

    QList<qint64> children(qint64 pid) override;
    std::optional<QString> name(qint64 pid) override;
    std::optional<QString> workingDirectory(qint64 pid) override;
    std::optional<Groups> groups(qint64 pid) override;

private:
    QString root_;
};
