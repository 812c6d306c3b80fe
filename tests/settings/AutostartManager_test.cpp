#include "settings/AutostartManager.h"

#include "tests/support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {-1, program + QStringLiteral(" did not finish: ") + process.errorString()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AutostartManagerTest : public ::testing::Test {
protected:
    QString config() const { return dir.path() + "/config"; }
    QString entryPath() const { return config() + "/autostart/parlovox.desktop"; }

    QTemporaryDir dir;
};

// The entry is read back by GLib, as desktops do at login, and starts the program
// at a path full of characters the Exec key must quote. (Not a percent sign: GLib
// looks for the program before it reads %% as %, so it refuses such an entry.)
TEST_F(AutostartManagerTest, TheEntryStartsTheProgramAndGoesAgain)
{
    const QString folder = dir.path() + "/My Builds \"q\" $HOME `id` it's a\\b;(x)";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/parlovox";
    const QString marker = dir.path() + "/started";
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$PARLOVOX_TEST_MARKER\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    AutostartManager autostart(config(), program);
    EXPECT_EQ(autostart.entryPath(), entryPath());
    EXPECT_FALSE(autostart.isEnabled());
    QString error;
    ASSERT_TRUE(autostart.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_EQ(readFile(entryPath()), autostart.entry());

    const ToolRun validate = runTool("desktop-file-validate", {entryPath()});
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    EXPECT_TRUE(validate.output.isEmpty()) << validate.output.toStdString();

    qputenv("PARLOVOX_TEST_MARKER", marker.toLocal8Bit());
    const ToolRun launch = runTool("gio", {"launch", entryPath()});
    qunsetenv("PARLOVOX_TEST_MARKER");
    EXPECT_EQ(launch.exitCode, 0) << launch.output.toStdString();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker); }, 10000));
    ASSERT_TRUE(waitFor([&] { return readFile(marker).endsWith("|0"); }));
    EXPECT_EQ(QString::fromUtf8(readFile(marker)), program + "|0");

    // Written again over the old one; off removes it, and off again has nothing to do.
    EXPECT_TRUE(autostart.setEnabled(true));
    EXPECT_TRUE(autostart.setEnabled(false, &error));
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_TRUE(autostart.setEnabled(false, &error));
}

TEST_F(AutostartManagerTest, FollowsXdgConfigHomeAndTheRunningProgram)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config().toLocal8Bit());
    const AutostartManager autostart = AutostartManager::forThisProgram();
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(autostart.entryPath(), entryPath());
    EXPECT_TRUE(autostart.entry().contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + "\n"));
}

TEST_F(AutostartManagerTest, AFailureGivesItsReason)
{
    // A file where the autostart folder belongs.
    ASSERT_TRUE(QDir().mkpath(config()));
    QFile blocker(config() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(AutostartManager(config(), "/usr/bin/parlovox").setEnabled(true, &error));
    EXPECT_TRUE(error.contains(config() + "/autostart")) << error.toStdString();
    EXPECT_FALSE(AutostartManager(config(), "/usr/bin/parlovox").isEnabled());

    error.clear();
    AutostartManager unwritable(dir.path(), QString::fromUtf16(u"/x/a\u001bb/parlovox"));
    EXPECT_FALSE(unwritable.setEnabled(true, &error));
    EXPECT_TRUE(error.contains("cannot be written in a desktop entry")) << error.toStdString();
    EXPECT_FALSE(unwritable.isEnabled());
}

} // namespace
