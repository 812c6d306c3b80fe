#include "platform/linux/proc/ProcProcessTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A /proc tree in a temporary folder: stat, comm and a cwd link per process.
class FakeProc {
public:
    void add(qint64 pid, qint64 parent, const QByteArray& comm, const QString& cwd = {})
    {
        const QString dir = root.path() + QStringLiteral("/%1").arg(pid);
        QDir().mkpath(dir);
        write(dir + QStringLiteral("/stat"), QByteArray::number(pid) + " (" + comm + ") S " + QByteArray::number(parent) + " 1 1 0 -1\n");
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

} // namespace
