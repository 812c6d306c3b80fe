#include "tests/support/FakeWorkspaceServices.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WorkspaceSamples.h"
#include "workspaces/WindowScanner.h"

#include <gtest/gtest.h>

using namespace WorkspaceSamples;

namespace {

constexpr qint64 ownPid = 99;

TEST(WindowScanner, DisplayAssignment)
{
    const MonitorList two{monitor(0, QRectF(0, 0, 1000, 800)), monitor(1, QRectF(1000, 0, 1000, 800))};
    struct Case {
        const char* what;
        QRectF frame;
        qint64 screen;
    };
    const Case cases[] = {
        {"inside the first", {100, 100, 300, 200}, 0},
        {"inside the second", {1200, 100, 300, 200}, 1},
        {"larger part on the second", {900, 100, 300, 200}, 1},
        {"larger part on the first", {800, 100, 300, 200}, 0},
        {"equal parts keep the lower index", {900, 100, 200, 200}, 0},
        {"outside every display", {5000, 5000, 100, 100}, 0},
        {"touching edge only", {2000, 0, 100, 100}, 0},
        {"no area", {100, 100, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowScanner::screenIndexFor(c.frame, two), c.screen) << c.what;
    EXPECT_EQ(WindowScanner::screenIndexFor(QRectF(100, 100, 10, 10), {}), 0);
}

TEST(WindowScanner, WindowNumberMatchTolerance)
{
    const QRectF frame(100, 200, 800, 600);
    struct Case {
        const char* what;
        QList<WindowScanner::WindowListEntry> list;
        std::optional<quint64> number;
    };
    const Case cases[] = {
        {"exact", {{7, "XTerm", frame, {}}}, 7},
        {"9.9 off in every part", {{7, "XTerm", {109.9, 190.1, 809.9, 590.1}, {}}}, 7},
        {"10 off in x", {{7, "XTerm", {110, 200, 800, 600}, {}}}, std::nullopt},
        {"10 off in height", {{7, "XTerm", {100, 200, 800, 610}, {}}}, std::nullopt},
        {"other owner", {{7, "XClock", frame, {}}}, std::nullopt},
        {"first match wins", {{7, "XClock", frame, {}}, {8, "XTerm", {101, 201, 800, 600}, {}}, {9, "XTerm", frame, {}}}, 8},
        {"empty list", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowScanner::findWindowNumber(c.list, QStringLiteral("XTerm"), frame), c.number) << c.what;
}

TEST(SpaceDetector, DetectionOrder)
{
    FakeWindowSystem windows;
    windows.current = 3;
    windows.add(7, 1, QStringLiteral("XTerm"), QStringLiteral("t"), QRect(0, 0, 10, 10));
    LogCapture log;
    SpaceDetector detector(windows);
    ASSERT_EQ(detector.currentSpace(), 3);

    struct Step {
        const char* what;
        std::optional<qint64> desktop;
        bool viewable;
        std::optional<qint64> space;
        SpaceDetector::Method method;
        double confidence;
        bool onScreen;
    };
    using M = SpaceDetector::Method;
    const Step steps[] = {
        {"own desktop property first", 5, false, 5, M::directAPI, 1.0, false},
        {"on screen without property: the current desktop", std::nullopt, true, 3, M::visibilityCorrelation, 0.9, true},
        {"later off screen: what was seen before", std::nullopt, false, 3, M::historicalMapping, 0.5, false},
        {"sticky window", WindowSystem::allDesktops, true, WindowSystem::allDesktops, M::directAPI, 1.0, true},
    };
    for (const Step& step : steps) {
        windows.find(7)->desktop = step.desktop;
        windows.find(7)->isViewable = step.viewable;
        const SpaceDetector::Result r = detector.detectSpace(7);
        EXPECT_EQ(r.spaceId, step.space) << step.what;
        EXPECT_EQ(r.method, step.method) << step.what;
        EXPECT_EQ(r.confidence, step.confidence) << step.what;
        EXPECT_EQ(r.isOnScreen, step.onScreen) << step.what;
    }

    windows.add(8, 1, QStringLiteral("XTerm"), QStringLiteral("u"), QRect()).isViewable = false;
    windows.find(8)->desktop.reset();
    const SpaceDetector::Result unknown = detector.detectSpace(8);
    EXPECT_FALSE(unknown.spaceId);
    EXPECT_EQ(unknown.method, M::unknown);
    EXPECT_EQ(SpaceDetector::methodText(M::unknown), QStringLiteral("Unknown"));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Could not detect space for window 8")));
    EXPECT_TRUE(log.contains(QStringLiteral("📋 Available keys for window 8:")));
}

TEST(SpaceDetector, WithoutCurrentDesktopAssumesZero)
{
    FakeWindowSystem windows;
    windows.current.reset();
    LogCapture log;
    SpaceDetector detector(windows);
    EXPECT_EQ(detector.currentSpace(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Could not detect current space, assuming Space 0")));
}

class WindowScannerWithFakes : public testing::Test {
protected:
    FakeWorkspaceServices fakes;
    LogCapture log;
};

TEST_F(WindowScannerWithFakes, ApplicationWindowsInOrderOnlyFirstIsMainOwnWindowsLeftOut)
{
    fakes.launcher.entries.append({QStringLiteral("org.example.Editor.desktop"), QStringLiteral("Editor"),
                                   QStringLiteral("Editor"), QStringLiteral("/usr/share/applications/x.desktop")});
    for (int i = 0; i < 3; ++i)
        fakes.windowSystem.add(10 + i, 5, QStringLiteral("Editor"), QStringLiteral("doc %1").arg(i),
                               QRect(100 * i, 0, 300, 300));
    fakes.windowSystem.add(20, ownPid, QStringLiteral("parlovox"), QStringLiteral("Parlovox"), QRect(0, 0, 50, 50));
    fakes.windowSystem.add(30, 6, QString(), QString(), QRect(1500, 0, 50, 50));

    WindowScanner scanner(fakes.services(), ownPid);
    const WindowScanner::ScanResult scan = scanner.scanAllWindows();
    ASSERT_FALSE(scan.error);
    ASSERT_EQ(scan.windows.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scan.windows.at(i).windowTitle, QStringLiteral("doc %1").arg(i));
        EXPECT_EQ(scan.windows.at(i).isMainWindow, i == 0);
        EXPECT_EQ(scan.windows.at(i).appName, QStringLiteral("Editor"));
        EXPECT_EQ(scan.windows.at(i).bundleIdentifier, QStringLiteral("org.example.Editor.desktop"));
    }
    // No class, no title.
    EXPECT_EQ(scan.windows.at(3).appName, QStringLiteral("Unknown"));
    EXPECT_EQ(scan.windows.at(3).windowTitle, QStringLiteral("Untitled"));
    EXPECT_TRUE(log.contains(QStringLiteral("📱 Found 2 running user applications")));
    EXPECT_TRUE(log.contains(QStringLiteral("  ✅ Editor: 3 window(s)")));
}

TEST_F(WindowScannerWithFakes, Failures)
{
    WindowScanner scanner(fakes.services(), ownPid);
    EXPECT_EQ(scanner.scanAllWindows().error, WorkspaceError::noWindowsFound());
    fakes.windowSystem.add(10, 5, QStringLiteral("Editor"), QStringLiteral("doc"), QRect(0, 0, 10, 10));
    fakes.windowSystem.manager = false;
    EXPECT_EQ(scanner.scanAllWindows().error, WorkspaceError::accessibilityPermissionDenied());
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Accessibility permission not granted")));
}

} // namespace
