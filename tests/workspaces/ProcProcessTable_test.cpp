#include "platform/linux/proc/ProcProcessTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A /proc tree in a temporary folder: stat, comm and a cwd link per process.
class FakeProc {
public:
    // group 0: the process's own; foreground -1: no controlling terminal.
    void add(qint64 pid, qint64 parent, const QByteArray& comm, const QString& cwd = {}, qint64 group = 0,
             qint64 foreground = -1)
    {
        const QString dir = root.path() + QStringLiteral("/%1").arg(pid);
        QDir().mkpath(dir);
        // pid (comm) state ppid pgrp session tty_nr tpgid flags
        write(dir + QStringLiteral("/stat"), QByteArray::number(pid) + " (" + comm + ") S " + QByteArray::number(parent)
                                                 + ' ' + QByteArray::number(group ? group : pid) + " 1 34816 "
                                                 + QByteArray::number(foreground) + " 4194304\n");
        write(dir + QStringLiteral("/comm"), comm + "\n");
        if (!cwd.isEmpty())
            QFile::link(cwd, dir + QStringLiteral("/cwd"));
    }
    QTemporaryDir root;

private:
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST(ProcProcessTable, ReadsChildrenNamesAndFolders)
{
    FakeProc proc;
    proc.add(10, 1, "xterm");
    // A name with a space and a parenthesis must not shift the parent field.
    proc.add(12, 10, "odd) 99 (name", QStringLiteral("/srv/x y"));
    proc.add(11, 10, "bash", QStringLiteral("/home/u"));
    proc.add(13, 11, "vim");
    QDir().mkpath(proc.root.path() + QStringLiteral("/self"));

    ProcProcessTable table(proc.root.path());
    EXPECT_EQ(table.children(10), (QList<qint64>{11, 12}));
    EXPECT_EQ(table.children(99), QList<qint64>{});
    EXPECT_EQ(table.name(12), QStringLiteral("odd) 99 (name"));
    EXPECT_EQ(table.workingDirectory(11), QStringLiteral("/home/u"));
    EXPECT_EQ(table.workingDirectory(12), QStringLiteral("/srv/x y"));
    EXPECT_FALSE(table.workingDirectory(13));
    EXPECT_FALSE(table.name(77));
}

TEST(ProcProcessTable, ReadsTheGroupAndTheTerminalsForegroundGroup)
{
    FakeProc proc;
    proc.add(10, 1, "xterm");
    proc.add(11, 10, "bash", {}, 0, 11);
    // A name that looks like further fields must not shift them.
    proc.add(12, 11, "x) S 1 2 3 4 5 (y", {}, 0, 11);
    proc.add(13, 11, "vim", {}, 0, 13);
    QFile truncated(proc.root.path() + QStringLiteral("/14/stat"));
    QDir().mkpath(proc.root.path() + QStringLiteral("/14"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write("14 (cut) S 1 14");
    truncated.close();

    ProcProcessTable table(proc.root.path());
    struct Case {
        qint64 pid;
        std::optional<ProcessTable::Groups> groups;
    };
    const Case cases[] = {
        {10, ProcessTable::Groups{10, -1}},
        {11, ProcessTable::Groups{11, 11}},
        {12, ProcessTable::Groups{12, 11}},
        {13, ProcessTable::Groups{13, 13}},
        {14, std::nullopt},
        {77, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto groups = table.groups(c.pid);
        ASSERT_EQ(groups.has_value(), c.groups.has_value()) << c.pid;
        if (groups) {
            EXPECT_EQ(groups->processGroup, c.groups->processGroup) << c.pid;
            EXPECT_EQ(groups->terminalForegroundGroup, c.groups->terminalForegroundGroup) << c.pid;
        }
    }
}

} // namespace
