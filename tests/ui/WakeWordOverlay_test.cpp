// The wake-word overlay on the test desktop (Xvfb + openbox): its texts, its
// panel's life and place, pictures of the three phases, and that it neither
// takes focus nor catches clicks.
#include "platform/linux/x11/X11AllDesktops.h"
#include "tests/support/TableTests.h"
#include "tests/support/WaitFor.h"
#include "ui/WakeWordOverlayView.h"
#include "ui/WakeWordOverlayWindow.h"
#include "wakeword/WakeWordOverlayState.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

using Visual = WakeWordOverlayState::Visual;

namespace {

struct CountdownCase {
    std::string name;
    double countdown;
    QString shown;
};

class CountdownLabel : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(CountdownLabel, ShowsWholeSecondsLeftOrADot)
{
    EXPECT_EQ(WakeWordOverlayView::countdownLabel(GetParam().countdown), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, CountdownLabel,
                         ::testing::Values(CountdownCase{"fraction_rounds_up", 2.3, "3"},
                                           CountdownCase{"whole_second", 3.0, "3"},
                                           CountdownCase{"almost_done", 0.01, "1"},
                                           CountdownCase{"zero", 0.0, QString::fromUtf8("•")},
                                           CountdownCase{"negative", -1.5, QString::fromUtf8("•")}),
                         CaseName());

TEST(WakeWordOverlayTexts, TitlesAndSubtitlesByVisual)
{
    EXPECT_EQ(WakeWordOverlayView::title(Visual::detected), "Hey Vorni");
    EXPECT_EQ(WakeWordOverlayView::title(Visual::capturing), "Spreche jetzt");
    EXPECT_EQ(WakeWordOverlayView::title(Visual::processing), "Verarbeite");
    EXPECT_EQ(WakeWordOverlayView::title(Visual::listening), QString::fromUtf8("höre zu"));
    EXPECT_EQ(WakeWordOverlayView::subtitle(Visual::capturing, ""), "Pause stoppt die Aufnahme");
    EXPECT_EQ(WakeWordOverlayView::subtitle(Visual::processing, "egal"), QString::fromUtf8("Whisper läuft …"));
    EXPECT_TRUE(WakeWordOverlayView::subtitle(Visual::detected, "text").isEmpty());

    // The end of a long transcript is shown, not its beginning.
    const QString longText = QString("A").repeated(30) + QString("z").repeated(80);
    EXPECT_EQ(WakeWordOverlayView::subtitle(Visual::capturing, longText), QString("z").repeated(80));
}

TEST(WakeWordOverlayWindow, PanelIsMadeOnTheFirstVisibleShowAndPlacedEachTime)
{
    WakeWordOverlayState state;
    WakeWordOverlayWindow window(state, X11AllDesktops::apply);
    window.show(Visual::hidden);
    EXPECT_EQ(window.panel(), nullptr) << "hiding first makes no panel";

    window.show(Visual::detected);
    WakeWordOverlayView* panel = window.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->size(), QSize(280, 84));
    EXPECT_EQ(panel->geometry().center().x(), area.center().x());
    EXPECT_EQ(panel->geometry().bottom() + 1, area.bottom() + 1 - 100);
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));

    state.hide();
    EXPECT_FALSE(panel->isVisible());
    window.show(Visual::processing);
    EXPECT_EQ(window.panel(), panel) << "the panel is reused";
    EXPECT_TRUE(panel->isVisible());
}

TEST(WakeWordOverlayWindow, ScreenshotsOfThePhases)
{
    WakeWordOverlayState state;
    WakeWordOverlayWindow window(state);
    QDir().mkpath(SCREENSHOT_DIR);
    struct Shot {
        Visual visual;
        const char* file;
        bool warm;  // orange rather than violet/cyan
    };
    state.setCountdown(2.3);
    state.setLiveText("Bitte schreib eine kurze Notiz an das Team, dass das Meeting morgen um zehn Uhr beginnt");
    for (const Shot& shot : {Shot{Visual::detected, "wake-overlay-detected.png", true},
                             Shot{Visual::capturing, "wake-overlay-capturing.png", false},
                             Shot{Visual::processing, "wake-overlay-processing.png", false}}) {
        window.show(shot.visual);
        ASSERT_NE(window.panel(), nullptr);
        window.panel()->finishFade();
        const QImage image = window.panel()->grab().toImage();
        EXPECT_TRUE(image.save(QStringLiteral(SCREENSHOT_DIR "/") + shot.file));
        // Inside the capsule, above the text: the gradient of the phase.
        const QColor top = image.pixelColor(image.width() / 2, image.height() / 10);
        if (shot.warm) {
            EXPECT_GT(top.red(), 200) << shot.file;
            EXPECT_LT(top.blue(), 150) << shot.file;
        } else {
            EXPECT_GT(top.blue(), 150) << shot.file;
        }
        EXPECT_EQ(top.alpha(), 255) << shot.file;
        // The corners stay see-through.
        EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << shot.file;
    }
}

// ---- On the desktop: focus and clicks ---------------------------------------------------

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<quint64> activeWindow()
{
    const QString out = run("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
    const QRegularExpressionMatch match = QRegularExpression("0x[0-9a-fA-F]+").match(out);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured().toULongLong(nullptr, 16);
}

TEST(WakeWordOverlayDesktop, ClicksPassThroughToTheWindowBelowAndFocusStays)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs the X11 test desktop";
    WakeWordOverlayState state;
    WakeWordOverlayWindow window(state, X11AllDesktops::apply);
    state.show(Visual::capturing);
    WakeWordOverlayView* panel = window.panel();
    ASSERT_NE(panel, nullptr);
    const QRect overlay = panel->geometry();
    state.hide();

    // An xterm under the overlay that reports mouse clicks to its program, which
    // writes them to a file; it has the focus.
    QTemporaryDir dir;
    const QString clicks = dir.filePath("clicks");
    const QString title = QStringLiteral("overlay-target-%1").arg(QCoreApplication::applicationPid());
    const QString geometry = QStringLiteral("100x30+%1+%2").arg(overlay.left() - 100).arg(overlay.top() - 150);
    QProcess xterm;
    xterm.start("xterm", {"-T", title, "-geometry", geometry, "-e", "sh", "-c",
                          "printf '\\033[?1000h'; stty raw -echo; exec cat > '" + clicks + "'"});
    ASSERT_TRUE(xterm.waitForStarted(5000));
    QString id;
    ASSERT_TRUE(waitFor([&] {
        id = run("xdotool", {"search", "--name", title}).section('\n', 0, 0);
        return !id.isEmpty();
    }));
    run("xdotool", {"windowactivate", id});
    const quint64 xtermId = id.toULongLong();
    ASSERT_TRUE(waitFor([&] { return activeWindow() == xtermId; }));

    // The harness first: with the overlay hidden, a click where it will be is reported.
    const QPoint centre = overlay.center();
    const auto clicksSeen = [&] {
        QFile file(clicks);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("\033[M") : qsizetype(0);
    };
    const auto clickCentre = [&] {
        run("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    };
    // The file appears once the shell has asked for mouse reports; xterm may
    // still be reading that request, so a click that came too early is repeated.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(clicks); }));
    ASSERT_TRUE(waitFor([&] {
        clickCentre();
        return waitFor([&] { return clicksSeen() >= 2; }, 1000);
    })) << "press and release on the xterm";
    const qsizetype before = clicksSeen();

    state.show(Visual::capturing);
    ASSERT_TRUE(waitFor([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    QTest::qWait(200);
    EXPECT_EQ(activeWindow(), xtermId) << "showing the overlay takes no focus";
    // The overlay is on every desktop.
    const QString desktop = run("xprop", {"-id", QString::number(panel->winId()), "_NET_WM_DESKTOP"});
    EXPECT_TRUE(desktop.endsWith("4294967295")) << desktop.toStdString();

    clickCentre();
    EXPECT_TRUE(waitFor([&] { return clicksSeen() >= before + 2; })) << "the click reached the xterm under the overlay";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(activeWindow(), xtermId);
    // The window manager raised the clicked xterm; the overlay is still the top window.
    const QRegularExpressionMatch top =
        QRegularExpression(R"(children:\s*\n\s*(0x[0-9a-f]+))").match(run("xwininfo", {"-root", "-children"}));
    ASSERT_TRUE(top.hasMatch());
    EXPECT_EQ(top.captured(1).toULongLong(nullptr, 16), quint64(panel->winId()));

    xterm.terminate();
    if (!xterm.waitForFinished(3000))
        xterm.kill();
}

} // namespace
