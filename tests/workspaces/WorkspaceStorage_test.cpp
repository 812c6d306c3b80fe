/*
 * Exercises WorkspaceStorage against a real temporary folder and a FakeClock, checking three
 * things per call: the in-memory list, the JSON file on disk and the exact log lines. Each test
 * builds the storage through open(), which also returns what the constructor logged. Some tests
 * open a second storage over the same folder to see what was persisted. The helpers write or read
 * the file behind the storage's back, so a test can tell whether a call rewrote it. saveWorkspace,
 * deleteWorkspace and updateLastUsed return an optional error, so ASSERT_FALSE on their result
 * means the call succeeded.
 */
#include "tests/support/FakeClock.h"
#include "tests/support/WorkspaceSamples.h"
#include "tests/support/LogCapture.h"
#include "workspaces/WorkspaceCodec.h"
#include "workspaces/WorkspaceStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace WorkspaceSamples;

namespace {

class WorkspaceStorageTest : public ::testing::Test {
protected:
    // The folder sits inside dir_, which is removed with the fixture, so every test starts with no
    // folder and no file.
    QString directory() const { return dir_.filePath(QStringLiteral("Parlovox/Workspaces")); }
    QString file() const { return directory() + QStringLiteral("/workspaces.json"); }

    // Creates the folder first because the storage may not have been built yet. The ASSERT inside
    // this void helper only returns from the helper, not from the test.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(directory());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Yields empty bytes when the file cannot be opened, so a missing backup compares unequal to
    // any non-empty expected content.
    QByteArray readFile(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A file that fails to decode records a test failure but still returns an empty list, so the
    // caller's comparison runs and reports too.
    WorkspaceList fileContent() const
    {
        const auto list = WorkspaceCodec::decode(readFile(file()));
        EXPECT_TRUE(list) << "the file does not decode";
        return list.value_or(WorkspaceList());
    }

    // Builds the storage and returns what it logged on the way.
    std::string open(const QString& where)
    {
        // The capture exists before the storage is built, so the load messages logged by the
        // constructor are included in the result.
        LogCapture log;
        // The new storage is constructed before the assignment destroys the previous one, so two
        // storages briefly exist over the same folder.
        storage_ = std::make_unique<WorkspaceStorage>(where, clock_);
        return log.output();
    }
    std::string open() { return open(directory()); }

    // A fresh temporary folder per test, deleted when the fixture ends.
    QTemporaryDir dir_;
    // Shared by every storage the fixture builds, so advancing it changes the times any of them
    // records or puts in backup names.
    FakeClock clock_;
    std::unique_ptr<WorkspaceStorage> storage_;
};

TEST_F(WorkspaceStorageTest, StartsFreshWithoutAFileAndCreatesTheDirectory)
{
    const std::string log = open();
    EXPECT_TRUE(storage_->workspaces().isEmpty());
    // The directory is created even though there was no file to read.
    EXPECT_TRUE(QFileInfo(directory()).isDir());
    EXPECT_EQ(log, "📂 Loading workspaces from: " + file().toStdString() + "\nℹ️ No workspaces file found, starting fresh\n");
    EXPECT_EQ(storage_->filePath(), file());
}

TEST_F(WorkspaceStorageTest, DefaultDirectoryIsUnderTheDataHome)
{
    EXPECT_TRUE(WorkspaceStorage::defaultStorageDirectory().endsWith(QStringLiteral("/Parlovox/Workspaces")));
}

TEST_F(WorkspaceStorageTest, SaveAppendsNewAndReplacesExistingInPlace)
{
    open();
    const WorkspaceConfiguration a = workspace("A"), b = workspace("B"), c = workspace("C");
    // The spy is attached after open(), so loading is not counted; the expected 4 is the three
    // additions plus the one update.
    QSignalSpy changed(storage_.get(), &WorkspaceStorage::workspacesChanged);
    LogCapture log;
    ASSERT_FALSE(storage_->saveWorkspace(a));
    EXPECT_EQ(log.output(),
              "💾 Saving workspace: A\n  ➕ Added new workspace\n💾 Workspaces persisted to disk\n"
              "✅ Workspace saved successfully\n");
    ASSERT_FALSE(storage_->saveWorkspace(b));
    ASSERT_FALSE(storage_->saveWorkspace(c));

    // Only the name and the windows differ from b, so the match is not made by name. The
    // replacement takes b's middle slot rather than being appended.
    WorkspaceConfiguration renamed = b;
    renamed.name = QStringLiteral("B2");
    renamed.windows.removeLast();
    log.clear();
    ASSERT_FALSE(storage_->saveWorkspace(renamed));
    EXPECT_EQ(log.output(),
              "💾 Saving workspace: B2\n  ✏️ Updated existing workspace\n💾 Workspaces persisted to disk\n"
              "✅ Workspace saved successfully\n");

    const WorkspaceList expected{a, renamed, c};
    EXPECT_EQ(storage_->workspaces(), expected);
    EXPECT_EQ(fileContent(), expected);
    EXPECT_EQ(changed.count(), 4);

    // A new storage over the same folder reads the same list back.
    const std::string loaded = open();
    EXPECT_EQ(storage_->workspaces(), expected);
    EXPECT_NE(loaded.find("✅ Loaded 3 workspace(s)\n  📦 A: 2 windows, 2 monitor(s)\n  📦 B2: 1 windows, 2 monitor(s)\n"),
              std::string::npos)
        << loaded;
}

// Window titles and folders are private: the file is 0600 from a lax umask, and
// a file found readable by others is made private when read.
TEST_F(WorkspaceStorageTest, TheFileIsPrivateWhateverTheUmaskAndItsOldMode)
{
    // With umask 022 a plain create would give 0644. The guard restores the process umask even
    // when an assertion returns early.
    const mode_t previous = ::umask(022);
    const auto restore = qScopeGuard([previous] { ::umask(previous); });
    // Yields only the permission bits, or 0 when stat fails, so a missing file can never pass the
    // 0600 check.
    auto mode = [this] {
        struct stat info {};
        return ::stat(file().toLocal8Bit().constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    open();
    ASSERT_FALSE(storage_->saveWorkspace(workspace("A")));
    EXPECT_EQ(mode(), 0600u);

    // Loosening the mode and then loading again shows that reading the file tightens it back to
    // 0600.
    ASSERT_EQ(::chmod(file().toLocal8Bit().constData(), 0644), 0);
    open();
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(storage_->workspaces().size(), 1);
    // Loosened again so the following check shows that a save, not only a load, leaves the file at
    // 0600.
    ASSERT_EQ(::chmod(file().toLocal8Bit().constData(), 0644), 0);
    ASSERT_FALSE(storage_->saveWorkspace(workspace("B")));
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(WorkspaceStorageTest, DeletingAnUnknownWorkspaceStillRewritesTheFile)
{
    open();
    const WorkspaceConfiguration a = workspace("A");
    ASSERT_FALSE(storage_->saveWorkspace(a));
    // The file on disk is now empty while the storage still holds A in memory.
    writeFile("[]");  // changed behind the storage's back

    LogCapture log;
    // An unknown workspace is not an error: the storage writes its own list, which replaces the
    // "[]" and puts A back on disk.
    EXPECT_FALSE(storage_->deleteWorkspace(workspace("Ghost")));
    EXPECT_EQ(log.output(),
              "🗑️ Deleting workspace: Ghost\n💾 Workspaces persisted to disk\n✅ Workspace deleted\n");
    EXPECT_EQ(fileContent(), WorkspaceList{a});

    EXPECT_FALSE(storage_->deleteWorkspace(a));
    EXPECT_TRUE(storage_->workspaces().isEmpty());
    EXPECT_TRUE(fileContent().isEmpty());
}

TEST_F(WorkspaceStorageTest, AnEmptyArrayLoadsAsAnEmptyList)
{
    writeFile("[]");
    const std::string log = open();
    EXPECT_TRUE(storage_->workspaces().isEmpty());
    // An empty array is a successful load, logged with a count of 0, not the no-file path and not
    // a corrupt file.
    EXPECT_NE(log.find("✅ Loaded 0 workspace(s)\n"), std::string::npos) << log;
}

TEST_F(WorkspaceStorageTest, ACorruptFileIsKeptAsACopyAndTheNextSaveWritesAValidFile)
{
    const QByteArray corrupt = "[{\"id\": \"truncated";
    writeFile(corrupt);
    const std::string log = open();
    EXPECT_TRUE(storage_->workspaces().isEmpty());

    // The copy's name is the file path plus ".corrupt-" and a UTC timestamp taken from the fake
    // clock.
    const QString backup = file() + QStringLiteral(".corrupt-20260101T120000Z");
    EXPECT_NE(log.find("❌ Failed to load workspaces: "), std::string::npos) << log;
    EXPECT_NE(log.find("⚠️ Kept a copy of the unreadable workspaces file at: " + backup.toStdString()), std::string::npos)
        << log;
    EXPECT_EQ(readFile(backup), corrupt);
    // Loading copies the unreadable file but leaves the original in place; only the next save
    // replaces it.
    EXPECT_EQ(readFile(file()), corrupt);  // untouched until the next save

    const WorkspaceConfiguration fresh = workspace("Fresh");
    ASSERT_FALSE(storage_->saveWorkspace(fresh));
    EXPECT_EQ(fileContent(), WorkspaceList{fresh});
    EXPECT_EQ(readFile(backup), corrupt);

    // A second unreadable load in the same second does not overwrite the first copy.
    writeFile("also broken");
    // The clock has not moved, so the timestamped name is already taken and the second copy gets a
    // "-2" suffix instead.
    open();
    EXPECT_EQ(readFile(backup), corrupt);
    EXPECT_EQ(readFile(backup + QStringLiteral("-2")), "also broken");
}

TEST_F(WorkspaceStorageTest, StartingAgainOnTheSameUnreadableFileKeepsNoSecondCopy)
{
    writeFile("not json");
    open();
    // After an hour a new copy would get a different name, so the check below shows that the
    // file's content is what decides.
    clock_.advance(std::chrono::hours(1));
    const std::string log = open();
    const QStringList copies =
        QDir(QFileInfo(file()).absolutePath()).entryList({QFileInfo(file()).fileName() + ".corrupt-*"}, QDir::Files);
    // The bytes equal those of the copy already kept, so no second copy is made and the log says
    // so instead.
    EXPECT_EQ(copies, QStringList{QFileInfo(file()).fileName() + ".corrupt-20260101T120000Z"});
    EXPECT_NE(log.find("ℹ️ A copy of the unreadable workspaces file is already kept at: "), std::string::npos) << log;

    // Other unreadable bytes are still kept.
    writeFile("other broken bytes");
    open();
    // New unreadable bytes are copied again, this time under the advanced clock's time.
    EXPECT_EQ(readFile(file() + QStringLiteral(".corrupt-20260101T130000Z")), "other broken bytes");
}

TEST_F(WorkspaceStorageTest, AFileWithAMissingRequiredKeyCountsAsCorrupt)
{
    // encode returns an optional. The misspelled key keeps the text valid JSON, yet decoding
    // fails, so the file is handled like any corrupt one.
    QByteArray json = *WorkspaceCodec::encode({workspace("A")});
    json.replace("\"resolutionHeight\"", "\"resolutionHeigth\"");
    writeFile(json);
    open();
    EXPECT_TRUE(storage_->workspaces().isEmpty());
    EXPECT_EQ(readFile(file() + QStringLiteral(".corrupt-20260101T120000Z")), json);
}

TEST_F(WorkspaceStorageTest, UpdateLastUsedSetsOnlyThatDateAndWritesIt)
{
    open();
    const WorkspaceConfiguration a = workspace("A"), b = workspace("B");
    ASSERT_FALSE(storage_->saveWorkspace(a));
    ASSERT_FALSE(storage_->saveWorkspace(b));
    // The expected time below keeps whole seconds only, so the extra half second does not reach
    // the stored value.
    clock_.advance(std::chrono::hours(2) + std::chrono::milliseconds(1500));

    LogCapture log;
    ASSERT_FALSE(storage_->updateLastUsed(b));
    // The persisted line comes before the timestamp line, so the update is reported only after the
    // write.
    EXPECT_EQ(log.output(),
              "💾 Workspaces persisted to disk\n🕒 Updated last used timestamp for: B\n");
    WorkspaceConfiguration expected = b;
    expected.lastUsed = utc(2026, 1, 1, 14, 0, 1);
    // Only b's lastUsed changes; a is written back unchanged and keeps its place.
    EXPECT_EQ(fileContent(), (WorkspaceList{a, expected}));
    // The file holds the time as ISO 8601 text in UTC.
    EXPECT_TRUE(readFile(file()).contains("\"lastUsed\" : \"2026-01-01T14:00:01Z\""));
}

TEST_F(WorkspaceStorageTest, UpdateLastUsedOfAnUnknownWorkspaceFailsAndWritesNothing)
{
    open();
    ASSERT_FALSE(storage_->saveWorkspace(workspace("A")));
    writeFile("[]");  // any write would replace this
    QSignalSpy changed(storage_.get(), &WorkspaceStorage::workspacesChanged);
    // A missing workspace returns workspaceNotFound before any write, so the file keeps the "[]"
    // and no signal is emitted.
    EXPECT_EQ(storage_->updateLastUsed(workspace("Ghost")), WorkspaceError::workspaceNotFound());
    EXPECT_EQ(readFile(file()), "[]");
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(WorkspaceStorageTest, AnUnwritableDirectoryGivesSaveFailedAndKeepsTheChange)
{
    // A regular file where a parent folder should be: no write gets through, even as root.
    QFile blocker(dir_.filePath(QStringLiteral("Parlovox")));
    // A regular file with the parent folder's name makes creating the folder, and so every write,
    // fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Construction still succeeds, with an empty list, although the folder cannot be created.
    open();
    EXPECT_TRUE(storage_->workspaces().isEmpty());

    const WorkspaceConfiguration a = workspace("A");
    LogCapture capture;
    const auto error = storage_->saveWorkspace(a);
    const std::string log = capture.output();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, WorkspaceError::Kind::saveFailed);
    // The description is the fixed prefix followed by a non-empty detail, as the next line checks.
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("Failed to save workspace: ")));
    EXPECT_GT(error->description().size(), QStringLiteral("Failed to save workspace: ").size());
    EXPECT_NE(log.find("❌ Failed to persist workspaces: "), std::string::npos) << log;
    EXPECT_EQ(log.find("✅ Workspace saved successfully"), std::string::npos) << log;
    // The failed write does not roll back the change: the in-memory list still holds a.
    EXPECT_EQ(storage_->workspaces(), WorkspaceList{a});

    // The fallback has a different kind, so a call that wrongly succeeded would fail this check.
    EXPECT_EQ(storage_->updateLastUsed(a).value_or(WorkspaceError::workspaceNotFound()).kind,
              WorkspaceError::Kind::saveFailed);
    // The time is set in memory even though writing it failed.
    EXPECT_TRUE(storage_->workspaces().first().lastUsed);
}

} // namespace
