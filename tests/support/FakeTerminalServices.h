#pragma once

#include "platform/KeystrokeSender.h"
#include "platform/ProcessTable.h"

#include <QMap>
#include <QStringList>

// A process tree in memory.
class FakeProcessTable final : public ProcessTable {
public:
    struct Process {
        qint64 parent = 0;
        QString name;
        std::optional<QString> cwd;
        // Process group; 0: a group of its own (its pid).
        qint64 group = 0;
        // The terminal's foreground group; 0: the process's own group, as for a shell at its prompt.
        qint64 foreground = 0;
    };
    QMap<qint64, Process> processes;

    void add(qint64 pid, qint64 parent, const QString& name, std::optional<QString> cwd = std::nullopt)
    {
        processes.insert(pid, {parent, name, std::move(cwd)});
    }

    QList<qint64> children(qint64 pid) override
    {
        QList<qint64> result;
        for (auto it = processes.cbegin(); it != processes.cend(); ++it) {
            if (it->parent == pid)
                result.append(it.key());
        }
        return result;
    }
    std::optional<QString> name(qint64 pid) override
    {
        return processes.contains(pid) ? std::optional<QString>(processes.value(pid).name) : std::nullopt;
    }
    std::optional<QString> workingDirectory(qint64 pid) override { return processes.value(pid).cwd; }
    std::optional<Groups> groups(qint64 pid) override
    {
        if (!processes.contains(pid))
            return std::nullopt;
        const Process& p = processes[pid];
        const qint64 group = p.group ? p.group : pid;
        return Groups{group, p.foreground ? p.foreground : group};
    }
};

// Records what would have been typed.
class RecordingKeystrokeSender final : public KeystrokeSender {
public:
    bool available = true;
    QStringList typed;

    bool isAvailable() override { return available; }
    bool typeText(const QString& text, QString*) override
    {
        typed << text;
        return available;
    }
};
