#include "claude/ClaudeExecutableLocator.h"
#include "tests/support/TableTests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Files under a temporary folder: "x/claude" an executable file, "x/claude-" one
// that may not be run, "x/claude/" a folder of that name.
struct LocateCase {
    std::string name;
    QStringList files;
    QStringList path;  // relative to the temporary folder unless it starts with '!'
    std::optional<QString> expected;  // relative to the temporary folder
};

class ClaudeLookup : public ::testing::TestWithParam<LocateCase> {};

TEST_P(ClaudeLookup, FindsTheFirstExecutableOnPathThenInThePerUserFolders)
{
    const LocateCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (QString file : c.files) {
        if (file.endsWith('/')) {
            ASSERT_TRUE(QDir().mkpath(dir.filePath(file + "inside")));
            continue;
        }
        const bool runnable = !file.endsWith('-');
        if (!runnable)
            file.chop(1);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(dir.filePath(file)).path()));
        QFile script(dir.filePath(file));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        script.setPermissions(runnable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                        : QFile::ReadOwner | QFile::WriteOwner);
    }
    QStringList path;
    for (const QString& folder : c.path)
        path << (folder.startsWith('!') ? folder.mid(1) : dir.filePath(folder));
    // A relative PATH entry would be looked up from here.
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const std::optional<QString> found = ClaudeExecutableLocator::locate({path, dir.filePath("home")});
    QDir::setCurrent(before);
    EXPECT_EQ(found, c.expected ? std::optional(dir.filePath(*c.expected)) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClaudeLookup,
    ::testing::Values(
        LocateCase{"path before per user folders", {"usr/bin/claude", "home/.local/bin/claude"}, {"usr/bin"}, "usr/bin/claude"},
        LocateCase{"path in its order", {"a/claude", "b/claude"}, {"b", "a"}, "b/claude"},
        LocateCase{"local bin", {"home/.local/bin/claude"}, {"usr/bin"}, "home/.local/bin/claude"},
        LocateCase{"native installer folder", {"home/.claude/local/claude"}, {}, "home/.claude/local/claude"},
        LocateCase{"npm user prefix", {"home/.npm-global/bin/claude"}, {}, "home/.npm-global/bin/claude"},
        LocateCase{"local npm install", {"home/node_modules/.bin/claude"}, {}, "home/node_modules/.bin/claude"},
        LocateCase{"a file that may not be run is skipped", {"home/.local/bin/claude-", "home/.npm-global/bin/claude"}, {},
                   "home/.npm-global/bin/claude"},
        LocateCase{"a folder named claude is skipped", {"usr/bin/claude/", "home/.local/bin/claude"}, {"usr/bin"},
                   "home/.local/bin/claude"},
        LocateCase{"a relative path entry does not count", {"bin/claude"}, {"!bin", "!."}, std::nullopt},
        LocateCase{"none anywhere", {}, {"usr/bin"}, std::nullopt}),
    CaseName());

} // namespace
