#include "tests/support/FakeWorkspaceServices.h"
#include "tests/support/LogCapture.h"
#include "workspaces/TerminalContextDetector.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct DetectionRig {
    DetectionRig()
    {
        terminal = &fakes.windowSystem.add(7, 100, QStringLiteral("XTerm"), QStringLiteral("shell"), QRect(0, 0, 10, 10));
        fakes.processes.add(100, 1, QStringLiteral("xterm"), QStringLiteral("/home/u"));
    }
    std::optional<QString> detect()
    {
        TerminalContextDetector detector(fakes.services());
        WindowInfo info;
        info.windowTitle = QStringLiteral("shell");
        return detector.detectWorkingDirectory(info, *fakes.windowSystem.find(7));
    }

    FakeWorkspaceServices fakes;
    SystemWindow* terminal = nullptr;
};

TEST(TerminalDetection, FirstShellBelowTheTerminal)
{
    DetectionRig rig;
    auto& fakes = rig.fakes;
    LogCapture log;
    // Breadth first: the shell right below the terminal, not the one under the helper.
    fakes.processes.add(101, 100, QStringLiteral("python3"), QStringLiteral("/srv"));
    fakes.processes.add(103, 101, QStringLiteral("bash"), QStringLiteral("/deeper"));
    fakes.processes.add(102, 100, QStringLiteral("zsh"), QStringLiteral("/home/u/project"));
    EXPECT_EQ(rig.detect(), QStringLiteral("/home/u/project"));
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ Method 2 (/proc): /home/u/project")));
}

TEST(TerminalDetection, NoResult)
{
    LogCapture log;
    struct Case {
        const char* what;
        std::function<void(DetectionRig&)> arrange;
    };
    const Case cases[] = {
        {"shell in /", [](DetectionRig& t) { t.fakes.processes.add(101, 100, QStringLiteral("bash"), QStringLiteral("/")); }},
        {"unreadable cwd", [](DetectionRig& t) { t.fakes.processes.add(101, 100, QStringLiteral("fish")); }},
        {"no shell", [](DetectionRig& t) { t.fakes.processes.add(101, 100, QStringLiteral("vim"), QStringLiteral("/x")); }},
        {"one process, two windows",
         [](DetectionRig& t) {
             t.fakes.processes.add(101, 100, QStringLiteral("bash"), QStringLiteral("/x"));
             t.fakes.windowSystem.add(8, 100, QStringLiteral("XTerm"), QStringLiteral("other"), QRect());
         }},
        {"not a terminal",
         [](DetectionRig& t) {
             t.fakes.processes.add(101, 100, QStringLiteral("bash"), QStringLiteral("/x"));
             t.fakes.windowSystem.find(7)->className = QStringLiteral("Firefox");
             t.fakes.windowSystem.find(7)->instanceName = QStringLiteral("Navigator");
         }},
    };
    for (const Case& c : cases) {
        DetectionRig fresh;
        c.arrange(fresh);
        EXPECT_FALSE(fresh.detect()) << c.what;
    }
}

TEST(TerminalDetection, FolderShownInTheWindowTitle)
{
    struct Case {
        const char* title;
        QStringList folders;
        const char* shown;  // empty: none
    };
    const QString home = QStringLiteral("/home/u");
    const Case cases[] = {
        {"u@host: ~/src", {"/home/u", "/home/u/src"}, "/home/u/src"},
        {"u@host:~", {"/home/u", "/home/u/src"}, "/home/u"},
        {"/srv/it's a dir ä — Konsole", {"/srv/it's a dir ä", "/srv"}, "/srv/it's a dir ä"},
        {"vim /tmp/x", {"/tmp"}, ""},
        {"u@host: /var/tmp", {"/tmp"}, ""},
        {"bash", {"/home/u/src"}, ""},
        {"/a and /b", {"/a", "/b"}, ""},
        {"/a and /a", {"/a", "/a"}, "/a"},
    };
    for (const Case& c : cases) {
        const auto shown = TerminalContextDetector::folderShownInTitle(QString::fromUtf8(c.title), c.folders, home);
        EXPECT_EQ(shown.value_or(QString()), QString::fromUtf8(c.shown)) << c.title;
    }
}

TEST(TerminalDetection, OneProcessWithSeveralWindowsIsToldApartByTheTitle)
{
    DetectionRig rig;
    rig.fakes.windowSystem.find(7)->title = QStringLiteral("u@host: ~/b");
    rig.fakes.windowSystem.add(8, 100, QStringLiteral("XTerm"), QStringLiteral("u@host: ~/a"), QRect());
    rig.fakes.processes.add(101, 100, QStringLiteral("bash"), QDir::homePath() + QStringLiteral("/a"));
    rig.fakes.processes.add(102, 100, QStringLiteral("bash"), QDir::homePath() + QStringLiteral("/b"));
    EXPECT_EQ(rig.detect(), QDir::homePath() + QStringLiteral("/b"));
}

class TerminalRestore : public testing::Test {
protected:
    TerminalRestore()
    {
        fakes.windowSystem.add(7, 100, QStringLiteral("XTerm"), QStringLiteral("back"), QRect());
        fakes.windowSystem.add(8, 200, QStringLiteral("XClock"), QStringLiteral("clock"), QRect());
        fakes.windowSystem.add(9, 300, QStringLiteral("kitty"), QStringLiteral("front"), QRect());
        fakes.windowSystem.add(10, 400, QStringLiteral("XClock"), QStringLiteral("top"), QRect());
        fakes.processes.add(300, 1, QStringLiteral("kitty"));
        fakes.processes.add(301, 300, QStringLiteral("bash"), QStringLiteral("/home/u"));
    }
    std::optional<bool> restore(const QString& directory)
    {
        std::optional<bool> result;
        detector.restoreWorkingDirectory(directory, [&](bool ok) { result = ok; });
        // A shell that is not at its prompt is waited for up to the bound.
        if (!result)
            fakes.clock.advance(TerminalContextDetector::focusTimeout + TerminalContextDetector::focusPoll);
        return result;
    }

    FakeWorkspaceServices fakes;
    TerminalContextDetector detector{fakes.services()};
    LogCapture log;
};

TEST_F(TerminalRestore, TypesIntoTheTopmostTerminalOnceItHasTheFocus)
{
    EXPECT_EQ(restore(QStringLiteral("/a/it's")), true);
    EXPECT_EQ(fakes.windowSystem.requests, QStringList{QStringLiteral("activate 9")});
    EXPECT_EQ(fakes.keystrokes.typed, QStringList{QStringLiteral("cd '/a/it'\\''s'\n")});
}

// A kitty window whose one bash waits at its prompt in /home/u, changed by
// arrange; what restoring directory there did. A shell not at its prompt is
// waited for up to the bound.
struct KittyRestore {
    std::optional<bool> result;
    QStringList typed;
    QString log;
};
KittyRestore restoreInKitty(const std::function<void(FakeProcessTable&)>& arrange, const QString& directory)
{
    FakeWorkspaceServices fakes;
    fakes.windowSystem.add(9, 300, QStringLiteral("kitty"), QStringLiteral("front"), QRect());
    fakes.processes.add(300, 1, QStringLiteral("kitty"));
    fakes.processes.add(301, 300, QStringLiteral("bash"), QStringLiteral("/home/u"));
    arrange(fakes.processes);
    TerminalContextDetector detector(fakes.services());
    LogCapture log;
    KittyRestore restored;
    detector.restoreWorkingDirectory(directory, [&](bool ok) { restored.result = ok; });
    if (!restored.result)
        fakes.clock.advance(TerminalContextDetector::focusTimeout + TerminalContextDetector::focusPoll);
    restored.typed = fakes.keystrokes.typed;
    restored.log = log.text();
    return restored;
}

TEST(TerminalRestoreGuard, TypesOnlyWhileEveryShellOfTheTerminalIsAtItsPrompt)
{
    struct Case {
        const char* what;
        std::function<void(FakeProcessTable&)> arrange;
        bool typed;
        const char* logLine;
    };
    const Case cases[] = {
        {"shell at its prompt", [](FakeProcessTable&) {}, true, "  ✅ Working directory restored"},
        {"background job",
         [](FakeProcessTable& p) { p.add(302, 301, QStringLiteral("sleep")); },
         true, "  ✅ Working directory restored"},
        {"editor in front",
         [](FakeProcessTable& p) {
             p.add(302, 301, QStringLiteral("vim"));
             p.processes[301].foreground = 302;
         },
         false, "  ⚠️ The terminal runs vim, not its shell; nothing typed"},
        {"command in the shell's own group (no job control)",
         [](FakeProcessTable& p) {
             p.add(302, 301, QStringLiteral("python3"));
             p.processes[302].group = 301;
         },
         false, "  ⚠️ The terminal runs python3, not its shell; nothing typed"},
        {"another tab runs ssh",
         [](FakeProcessTable& p) {
             p.add(303, 300, QStringLiteral("zsh"), QStringLiteral("/srv"));
             p.add(304, 303, QStringLiteral("ssh"));
             p.processes[303].foreground = 304;
         },
         false, "  ⚠️ The terminal runs ssh, not its shell; nothing typed"},
        {"a program straight under the terminal",
         [](FakeProcessTable& p) {
             p.processes.remove(301);
             p.add(302, 300, QStringLiteral("claude"));
         },
         false, "  ⚠️ No shell runs in the terminal window"},
        {"foreground group leader gone",
         [](FakeProcessTable& p) { p.processes[301].foreground = 999; },
         false, "  ⚠️ The terminal runs another program, not its shell; nothing typed"},
    };
    for (const Case& c : cases) {
        const KittyRestore restored = restoreInKitty(c.arrange, QStringLiteral("/a"));
        EXPECT_EQ(restored.result, c.typed) << c.what;
        EXPECT_EQ(restored.typed, c.typed ? QStringList{QStringLiteral("cd '/a'\n")} : QStringList{}) << c.what;
        EXPECT_TRUE(restored.log.contains(QString::fromUtf8(c.logLine))) << c.what;
    }
}

TEST(TerminalRestoreQuoting, FollowsTheShellAtThePrompt)
{
    struct Case {
        const char* what;
        std::function<void(FakeProcessTable&)> arrange;
        const char* directory;
        const char* typed;  // nullptr: nothing typed
        const char* logLine;
    };
    const Case cases[] = {
        {"bash", [](FakeProcessTable&) {}, "/a/x\\'; touch pwned #", "cd '/a/x\\'\\''; touch pwned #'\n",
         "  ✅ Working directory restored"},
        {"fish", [](FakeProcessTable& p) { p.processes[301].name = QStringLiteral("fish"); }, "/a/x\\'; touch pwned #",
         "cd '/a/x\\\\\\'; touch pwned #'\n", "  ✅ Working directory restored"},
        {"fish started from bash",
         [](FakeProcessTable& p) {
             p.add(302, 301, QStringLiteral("fish"), QStringLiteral("/home/u"));
             p.processes[301].foreground = 302;
         },
         "/a/it's", "cd '/a/it\\'s'\n", "  ✅ Working directory restored"},
        {"a program in front of the nested shell",
         [](FakeProcessTable& p) {
             p.add(302, 301, QStringLiteral("fish"), QStringLiteral("/home/u"));
             p.add(303, 302, QStringLiteral("vim"));
             p.processes[301].foreground = 302;
             p.processes[302].foreground = 303;
         },
         "/a", nullptr, "  ⚠️ The terminal runs vim, not its shell; nothing typed"},
        {"tabs that quote differently",
         [](FakeProcessTable& p) { p.add(303, 300, QStringLiteral("fish"), QStringLiteral("/srv")); }, "/a/it's", nullptr,
         "  ⚠️ The terminal's shells read the directory's quotes differently; nothing typed"},
        {"tabs that quote alike", [](FakeProcessTable& p) { p.add(303, 300, QStringLiteral("fish"), QStringLiteral("/srv")); },
         "/a/$(touch pwned)", "cd '/a/$(touch pwned)'\n", "  ✅ Working directory restored"},
        {"bidi override", [](FakeProcessTable&) {}, "/a/\u202Etxt.sh", nullptr, "  ⚠️ Refused: /a/\\u{202e}txt.sh"},
        {"kill line and return", [](FakeProcessTable&) {}, "/a/\x15touch pwned\r", nullptr,
         "  ⚠️ The directory cannot be typed into a shell"},
    };
    for (const Case& c : cases) {
        const KittyRestore restored = restoreInKitty(c.arrange, QString::fromUtf8(c.directory));
        EXPECT_EQ(restored.result, c.typed != nullptr) << c.what;
        EXPECT_EQ(restored.typed, c.typed ? QStringList{QString::fromUtf8(c.typed)} : QStringList{}) << c.what;
        EXPECT_TRUE(restored.log.contains(QString::fromUtf8(c.logLine))) << c.what << "\n" << restored.log.toStdString();
    }
}

TEST_F(TerminalRestore, ProgramStartedWhileTheFocusIsAwaitedStopsTheTyping)
{
    fakes.windowSystem.activationFocuses = false;
    std::optional<bool> result;
    detector.restoreWorkingDirectory(QStringLiteral("/a"), [&](bool ok) { result = ok; });
    fakes.processes.add(302, 301, QStringLiteral("htop"));
    fakes.processes.processes[301].foreground = 302;
    fakes.windowSystem.active = 9;
    fakes.clock.advance(TerminalContextDetector::focusPoll);
    EXPECT_FALSE(result) << "the program may still end";
    fakes.clock.advance(TerminalContextDetector::focusTimeout);
    EXPECT_EQ(result, false);
    EXPECT_TRUE(fakes.keystrokes.typed.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("  ⚠️ The terminal runs htop, not its shell; nothing typed")));
}

// fish's prompt runs git for a moment after each command: a program that ends
// within the bound is waited for, and the line is typed after it.
TEST_F(TerminalRestore, AProgramThatEndsWithinTheBoundIsWaitedFor)
{
    fakes.processes.add(302, 301, QStringLiteral("git"));
    fakes.processes.processes[301].foreground = 302;
    std::optional<bool> result;
    detector.restoreWorkingDirectory(QStringLiteral("/a"), [&](bool ok) { result = ok; });
    fakes.clock.advance(TerminalContextDetector::focusPoll);
    EXPECT_FALSE(result);
    EXPECT_TRUE(fakes.keystrokes.typed.isEmpty());
    fakes.processes.processes.remove(302);
    fakes.processes.processes[301].foreground = 0;
    fakes.clock.advance(TerminalContextDetector::focusPoll);
    EXPECT_EQ(result, true);
    EXPECT_EQ(fakes.keystrokes.typed, QStringList{QStringLiteral("cd '/a'\n")});
}

TEST_F(TerminalRestore, FocusThatNeverComesFailsAfterTheBoundWithoutTyping)
{
    fakes.windowSystem.activationFocuses = false;
    std::optional<bool> result;
    detector.restoreWorkingDirectory(QStringLiteral("/a"), [&](bool ok) { result = ok; });
    fakes.clock.advance(TerminalContextDetector::focusTimeout - TerminalContextDetector::focusPoll);
    EXPECT_FALSE(result);
    fakes.clock.advance(2 * TerminalContextDetector::focusPoll);
    EXPECT_EQ(result, false);
    EXPECT_TRUE(fakes.keystrokes.typed.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("  ⚠️ The terminal window did not get the keyboard focus")));
}

TEST_F(TerminalRestore, RefusedWithoutTyping)
{
    EXPECT_EQ(restore(QStringLiteral("/a\nrm -rf x")), false);
    fakes.keystrokes.available = false;
    EXPECT_EQ(restore(QStringLiteral("/a")), false);
    fakes.keystrokes.available = true;
    fakes.windowSystem.windows.removeIf([](const SystemWindow& w) { return w.className != QStringLiteral("XClock"); });
    EXPECT_EQ(restore(QStringLiteral("/a")), false);
    EXPECT_TRUE(fakes.keystrokes.typed.isEmpty());
    EXPECT_TRUE(fakes.windowSystem.requests.isEmpty());
}

} // namespace
