// Runs inside scripts/wayland-session: a headless sway with Xwayland, this
// process an Xwayland client without a window as the tray app is. What reaches
// native Wayland programs is read with wl-paste, as they paste; what only Qt's
// clipboard holds is read by xclip, as X11 programs paste.
#include "platform/linux/wayland/WaylandClipboardService.h"
#include "dictation/ChatCompletionsClient.h"
#include "dictation/DictationParts.h"
#include "dictation/DictationServices.h"
#include "dictation/TranscriptDelivery.h"
#include "system/ClipboardManager.h"
#include "system/NotificationManager.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/FakeMicrophonePermission.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"
#include "tests/support/TempSettings.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <sys/types.h>

using namespace std::chrono_literals;

namespace {

// Found before a test changes PATH.
const QString wlPastePath = QStandardPaths::findExecutable(QStringLiteral("wl-paste"));
const QString xclipPath = QStandardPaths::findExecutable(QStringLiteral("xclip"));

// What a native Wayland program pastes now.
QString wlPaste()
{
    QProcess paste;
    paste.start(wlPastePath, {QStringLiteral("--no-newline")});
    if (!paste.waitForFinished(5000)) {
        paste.kill();
        paste.waitForFinished(1000);
        return QStringLiteral("<wl-paste did not answer>");
    }
    return QString::fromUtf8(paste.readAllStandardOutput());
}

// What an X11 program pastes: this process answers, so the event loop runs meanwhile.
QString xclipPaste(const QString& type = QStringLiteral("UTF8_STRING"))
{
    QProcess xclip;
    xclip.start(xclipPath, {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                            QStringLiteral("-t"), type});
    if (!waitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000)) {
        xclip.kill();
        xclip.waitForFinished(1000);
        return QStringLiteral("<xclip did not answer>");
    }
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

bool wlPasteShows(const QString& text)
{
    QString last;
    const bool shown = waitFor([&] { return (last = wlPaste()) == text; }, 10000);
    if (!shown)
        ADD_FAILURE() << "wl-paste read " << last.left(80).toStdString() << " (" << last.size() << " characters)";
    return shown;
}

// Children of this process still running (a copy under way).
int runningChildren()
{
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (children.open(QIODevice::ReadOnly))
            count += QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    }
    return count;
}

bool isAlive(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Sets an environment variable for one test.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Stand-ins for wl-copy and wl-paste that never end; each notes its process id.
class HangingPrograms {
public:
    HangingPrograms()
    {
        for (const char* name : {"wl-copy", "wl-paste"}) {
            QFile script(dir_.filePath(QString::fromLatin1(name)));
            script.open(QIODevice::WriteOnly);
            script.write(QStringLiteral("#!/bin/sh\necho $$ >>'%1'\nexec sleep 60\n").arg(startedFile(name)).toUtf8());
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
    QByteArray path() const { return dir_.path().toUtf8(); }
    // The process ids of the runs so far.
    QList<qint64> started(const char* name) const
    {
        QFile file(startedFile(name));
        QList<qint64> pids;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty())
                    pids.append(line.toLongLong());
            }
        }
        return pids;
    }

private:
    QString startedFile(const char* name) const { return dir_.filePath(QStringLiteral("%1.started").arg(QString::fromLatin1(name))); }
    QTemporaryDir dir_;
};

class WaylandClipboardServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || wlPastePath.isEmpty() || xclipPath.isEmpty())
            GTEST_SKIP() << "needs a Wayland session (scripts/wayland-session), wl-paste and xclip";
    }

    FakeClock clock;
};

struct TextCase {
    std::string name;
    QString text;
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
};

class WaylandClipboardTexts : public WaylandClipboardServiceTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(WaylandClipboardTexts, ReachesNativeWaylandPrograms)
{
    WaylandClipboardService clipboard(clock);
    clipboard.setText(GetParam().text);
    EXPECT_TRUE(wlPasteShows(GetParam().text));
}

QString mebibyteOfText()
{
    QString text;
    for (int line = 0; text.size() < 1024 * 1024; ++line)
        text += QStringLiteral("Zeile %1: Grüezi mitenand, das isch en lange Täscht.\n").arg(line);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WaylandClipboardTexts,
    ::testing::Values(TextCase{"plain", QStringLiteral("Hello world")},
                      TextCase{"quotes newlines tabs", QStringLiteral("He said \"no\" and 'yes'\n\tthen $(left) `now`;\n")},
                      TextCase{"umlauts and emoji", QStringLiteral("Grüezi Bärli, Öl für Müller 👍🇨🇭")},
                      TextCase{"leading dash", QStringLiteral("-o --clear --help")},
                      TextCase{"one mebibyte", mebibyteOfText()}),
    CaseName());

TEST_F(WaylandClipboardServiceTest, TheNewerOfTwoQuickTextsStays)
{
    WaylandClipboardService clipboard(clock);
    // The older text is slow to hand over: it must not land after the newer one.
    clipboard.setText(mebibyteOfText());
    clipboard.setText(QStringLiteral("second"));
    ASSERT_TRUE(wlPasteShows(QStringLiteral("second")));
    ASSERT_TRUE(waitFor([] { return runningChildren() == 0; }, 10000)) << "a copy is still running";
    EXPECT_EQ(wlPaste(), QStringLiteral("second"));
}

// As parlovox --transcribe does: it copies and exits at once.
TEST_F(WaylandClipboardServiceTest, TextsSetJustBeforeTheEndStayOnTheClipboard)
{
    {
        WaylandClipboardService clipboard(clock);
        clipboard.setText(mebibyteOfText());
        clipboard.setText(QStringLiteral("last words"));
    }
    EXPECT_TRUE(wlPasteShows(QStringLiteral("last words")));
}

TEST_F(WaylandClipboardServiceTest, ReadsWhatAnotherProgramCopied)
{
    WaylandClipboardService clipboard(clock);
    QProcess other;
    other.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("from another program")});
    ASSERT_TRUE(wlPasteShows(QStringLiteral("from another program")));
    EXPECT_EQ(clipboard.text(), QStringLiteral("from another program"));
    other.kill();
    other.waitForFinished(1000);
}

// What a Wayland program had copied, read before a dictation and put back after
// it: wl-copy offers one format, so Wayland programs get the text format back,
// X11 programs every format.
TEST_F(WaylandClipboardServiceTest, ContentsReadBeforeATextComeBackAfterIt)
{
    WaylandClipboardService clipboard(clock);
    QProcess other;
    other.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("--type"), QStringLiteral("text/html"),
                                            QStringLiteral("<b>vorher</b>")});
    const std::pair<QString, QByteArray> html{"text/html", "<b>vorher</b>"};
    ClipboardContents before;
    ASSERT_TRUE(waitFor([&] { return (before = clipboard.contents()).formats.contains(html); }, 10000));

    clipboard.setText(QStringLiteral("diktiert"));
    EXPECT_FALSE(clipboard.offersText());
    ASSERT_TRUE(waitFor([&] { return clipboard.offersText(); }, 10000));
    EXPECT_EQ(wlPaste(), "diktiert");

    clipboard.setContents(before);
    EXPECT_FALSE(clipboard.offersText());
    ASSERT_TRUE(waitFor([&] { return clipboard.offersText(); }, 10000));
    EXPECT_EQ(wlPaste(), "<b>vorher</b>");
    EXPECT_EQ(xclipPaste(QStringLiteral("text/html")), "<b>vorher</b>");
    other.kill();
    other.waitForFinished(1000);
}

struct BrokenCopyCase {
    std::string name;
    const char* variable;
    QByteArray value;
    QString expectedLine;
    friend void PrintTo(const BrokenCopyCase& c, std::ostream* out) { *out << c.name; }
};

class WaylandClipboardBrokenCopy : public WaylandClipboardServiceTest,
                                   public ::testing::WithParamInterface<BrokenCopyCase> {};

// Qt's clipboard still gets every text, and the trouble is told once, not per dictation.
TEST_P(WaylandClipboardBrokenCopy, QtClipboardIsSetAndTheTroubleLoggedOnce)
{
    QTemporaryDir emptyDir;
    const ScopedEnvironment broken(GetParam().variable,
                                   GetParam().value.isEmpty() ? emptyDir.path().toUtf8() : GetParam().value);
    LogCapture log;
    {
        WaylandClipboardService clipboard(clock);
        clipboard.setText(QStringLiteral("first"));
        ASSERT_TRUE(waitFor([&] { return log.contains(GetParam().expectedLine); }));
        clipboard.setText(QStringLiteral("zweite Zeile für X11"));
        EXPECT_EQ(xclipPaste(), QStringLiteral("zweite Zeile für X11"));
        EXPECT_EQ(clipboard.text(), QStringLiteral("zweite Zeile für X11"));
        EXPECT_EQ(clipboard.text(), QStringLiteral("zweite Zeile für X11"));
        ASSERT_TRUE(waitFor([] { return runningChildren() == 0; }));
    }
    EXPECT_EQ(log.matching(GetParam().expectedLine).size(), 1) << log.output();
    EXPECT_LE(log.matching(QStringLiteral("wl-paste")).size(), 1) << log.output();
}

INSTANTIATE_TEST_SUITE_P(
    Copies, WaylandClipboardBrokenCopy,
    ::testing::Values(
        // An empty folder as PATH: neither wl-copy nor wl-paste is installed.
        BrokenCopyCase{"missing", "PATH", QByteArray(), QStringLiteral("wl-copy could not be started")},
        // The real wl-copy, with no compositor to talk to.
        BrokenCopyCase{"no compositor", "WAYLAND_DISPLAY", "parlovox-no-such-display",
                       QStringLiteral("wl-copy failed (exit status")}),
    CaseName());

TEST_F(WaylandClipboardServiceTest, AHangingCopyIsStoppedAfterItsBoundAndTold)
{
    HangingPrograms hanging;
    const ScopedEnvironment path("PATH", hanging.path() + ":" + qgetenv("PATH"));
    LogCapture log;
    const QString stopped = QStringLiteral("wl-copy did not finish within 3000 ms and was stopped");
    {
        WaylandClipboardService clipboard(clock, {.copy = 3000ms, .paste = 200ms});
        clipboard.setText(QStringLiteral("first"));
        ASSERT_TRUE(waitFor([&] { return hanging.started("wl-copy").size() == 1; }));
        const qint64 first = hanging.started("wl-copy").at(0);
        clock.advance(2999ms);
        // Time for a wrong kill to show.
        QTest::qWait(50);
        EXPECT_TRUE(isAlive(first));
        EXPECT_FALSE(log.contains(stopped));
        clock.advance(1ms);
        ASSERT_TRUE(waitFor([&] { return log.contains(stopped); }));
        EXPECT_FALSE(isAlive(first));

        // The next text is tried again, and Qt's clipboard has it meanwhile.
        clipboard.setText(QStringLiteral("second"));
        ASSERT_TRUE(waitFor([&] { return hanging.started("wl-copy").size() == 2; }));
        EXPECT_EQ(xclipPaste(), QStringLiteral("second"));
        clock.advance(3000ms);
        const qint64 second = hanging.started("wl-copy").at(1);
        ASSERT_TRUE(waitFor([&] { return !isAlive(second); }));

        // A hanging wl-paste is stopped too, and Qt's clipboard answers.
        EXPECT_EQ(clipboard.text(), QStringLiteral("second"));
        ASSERT_EQ(hanging.started("wl-paste").size(), 1);
        EXPECT_FALSE(isAlive(hanging.started("wl-paste").at(0)));
    }
    EXPECT_EQ(log.matching(stopped).size(), 1) << log.output();
    EXPECT_EQ(log.matching(QStringLiteral("wl-paste did not finish within 200 ms")).size(), 1) << log.output();
}

// As a dictation delivers its text: the clipboard manager of the transcript delivery.
TEST_F(WaylandClipboardServiceTest, DictatedTextReachesNativeWaylandPrograms)
{
    TempSettings temp;
    temp.seed({{"selectedLanguage", "de"}});
    const auto settings = temp.load();
    WaylandClipboardService clipboard(clock);
    FakeAudioInput audio;
    FakeMicrophonePermission permission;
    FakeNotificationService notifications;
    FakeDialogService dialogs;
    const DictationServices services{clock, audio, permission, clipboard, notifications, dialogs,
                                     [] { return QStringLiteral("sk-test"); }};
    DictationParts parts = DictationParts::create(*settings, services);
    TranscriptDelivery delivery(*settings, clock, std::move(parts.clipboardManager), std::move(parts.notificationManager),
                                std::move(parts.chatClient));

    const QString text = QStringLiteral("Diktierter Text für Wayland – \"zitiert\"\nmit Zeilenumbruch 🎤");
    delivery.transcribed(delivery.expect(), TextResult::success(text));
    EXPECT_TRUE(wlPasteShows(text));
}

} // namespace
