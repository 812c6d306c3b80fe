#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "tests/workspaces/DesktopFixture.h"
#include "workspaces/WindowScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const WindowInfo* byTitle(const WindowList& windows, const QString& title)
{
    for (const WindowInfo& w : windows) {
        if (w.windowTitle == title)
            return &w;
    }
    return nullptr;
}

class WindowScannerDesktop : public DesktopFixture {};

TEST_F(WindowScannerDesktop, FindsTerminalsAndClockWithTitlesFramesDesktopAndDirectory)
{
    Scene scene;
    ASSERT_TRUE(startScene(scene));
    const QString odd = scene.oddDir;
    const QString plain = scene.plainDir;
    const auto oddWindow = std::optional<SystemWindow>(scene.odd);

    // A window of this program itself is left out.
    QWidget own;
    own.setWindowTitle(QStringLiteral("Own Window"));
    own.show();
    ASSERT_TRUE(waitForWindowOfPid(QCoreApplication::applicationPid()));

    WindowScanner scanner(*services, QCoreApplication::applicationPid());
    LogCapture log;
    const WindowScanner::ScanResult scan = scanner.scanAllWindows();
    ASSERT_FALSE(scan.error);
    EXPECT_FALSE(byTitle(scan.windows, QStringLiteral("Own Window")));

    const WindowInfo* odd_ = byTitle(scan.windows, QStringLiteral("Shell Odd"));
    const WindowInfo* plain_ = byTitle(scan.windows, QStringLiteral("Shell Plain"));
    const WindowInfo* clock_ = byTitle(scan.windows, QStringLiteral("xclock"));
    ASSERT_TRUE(odd_ && plain_ && clock_);

    // Terminals are named by their desktop entry (matched through StartupWMClass);
    // the clock has none and goes by its class.
    EXPECT_EQ(odd_->appName, QStringLiteral("Test Terminal"));
    EXPECT_EQ(odd_->bundleIdentifier, QStringLiteral("parlovox-test-terminal.desktop"));
    EXPECT_EQ(clock_->appName, QStringLiteral("XClock"));
    EXPECT_FALSE(clock_->bundleIdentifier);

    EXPECT_EQ(odd_->frame, QRectF(oddWindow->frame));
    EXPECT_EQ(clock_->frame.size(), QSizeF(200, 180));
    for (const WindowInfo* w : {odd_, plain_, clock_}) {
        EXPECT_EQ(w->screen, 0);
        EXPECT_EQ(w->spaceId, 0);
        EXPECT_EQ(w->spaceDetectionMethod, QStringLiteral("Direct API (_NET_WM_DESKTOP)"));
        EXPECT_EQ(w->spaceDetectionConfidence, 1.0);
        EXPECT_TRUE(w->wasOnScreen);
    }
    // Each xterm is a process of its own, so each is the main window of its application.
    EXPECT_TRUE(odd_->isMainWindow);
    EXPECT_TRUE(plain_->isMainWindow);

    ASSERT_TRUE(odd_->context);
    EXPECT_EQ(odd_->context->type, ContextType::terminal);
    EXPECT_EQ(odd_->context->data.value(QStringLiteral("workingDirectory")), odd);
    EXPECT_EQ(odd_->context->detectionQuality, 0.9);
    ASSERT_TRUE(plain_->context);
    EXPECT_EQ(plain_->context->data.value(QStringLiteral("workingDirectory")), plain);
    EXPECT_FALSE(clock_->context);

    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ Context detected: ") + odd));
    EXPECT_TRUE(log.contains(QStringLiteral("  🎯 Confidence: 100.0%")));
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ XClock: 1 window(s)")));
}

TEST_F(WindowScannerDesktop, WindowOnAnotherDesktopIsSavedWithoutSpaceData)
{
    start(QStringLiteral("xclock"), {QStringLiteral("-name"), QStringLiteral("awayclock")});
    const auto window = waitForWindowNamed(QStringLiteral("awayclock"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(windowSystem->moveToDesktop(window->id, 1, nullptr));
    ASSERT_TRUE(waitFor([&] { return windowSystem->window(window->id)->desktop == 1; }));

    WindowScanner scanner(*services, QCoreApplication::applicationPid());
    LogCapture log;
    const WindowScanner::ScanResult scan = scanner.scanAllWindows();
    ASSERT_FALSE(scan.error);
    ASSERT_EQ(scan.windows.size(), 1);
    EXPECT_FALSE(scan.windows.first().spaceId);
    EXPECT_FALSE(scan.windows.first().spaceDetectionMethod);
    EXPECT_TRUE(scan.windows.first().wasOnScreen);
    EXPECT_TRUE(log.contains(QStringLiteral("🐛 DEBUG: All windows for XClock:")));
    EXPECT_TRUE(log.contains(QStringLiteral("       - WM_CLASS")));
}

TEST_F(WindowScannerDesktop, MonitorsAreInDevicePixels)
{
    WindowScanner scanner(*services, QCoreApplication::applicationPid());
    LogCapture log;
    const MonitorList monitors = scanner.scanMonitors();
    ASSERT_EQ(monitors.size(), 1);
    // The session's Xvfb screen, whatever scale factor Qt applies.
    EXPECT_EQ(monitors.first().frame, QRectF(0, 0, 1920, 1080));
    EXPECT_TRUE(monitors.first().isPrimary);
    EXPECT_EQ(monitors.first().scaleFactor, qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Total monitors: 1")));
}

} // namespace
