#include "tests/support/WorkspaceSamples.h"
#include "tests/support/LogCapture.h"
#include "workspaces/MonitorMatcher.h"

#include <gtest/gtest.h>

using namespace WorkspaceSamples;

namespace {

MonitorInfo display(qint64 index, double x, double width, double height, bool primary = false)
{
    return monitor(index, QRectF(x, 0, width, height), primary);
}

double quietMatch(const MonitorList& current, const MonitorList& saved)
{
    LogCapture log;
    const double score = MonitorMatcher().matchMonitors(current, saved);
    return score;
}

TEST(MonitorMatcher, Scores)
{
    const MonitorInfo hd = display(0, 0, 1920, 1080, true);
    const MonitorInfo plain = display(0, 0, 1920, 1080);
    const MonitorInfo right = display(1, 1920, 2560, 1440);
    const MonitorInfo left = display(1, -2560, 2560, 1440);
    const MonitorInfo third = display(2, 4480, 1920, 1080);
    struct Case {
        const char* what;
        MonitorList current, saved;
        double score;
    };
    const Case cases[] = {
        {"identical single display", {hd}, {hd}, 1.0},
        {"identical, no primary marked", {plain}, {plain}, 0.925},
        {"saved two, current one", {hd}, {hd, right}, 0.8},
        {"saved three, current one: count part 0", {hd}, {hd, right, third}, 0.6},
        {"first current primary is on another index", {hd, display(1, 1920, 2560, 1440, true)},
         {plain, display(1, 1920, 2560, 1440, true)}, 0.4 + 0.3 + 0.0 + 0.15},
        {"no current primary", {plain, right}, {hd, right}, 0.4 + 0.3 + 0.15 * 0.5 + 0.15},
        {"second display moved to the left", {hd, left}, {hd, right}, 0.4 + 0.3 + 0.15 + 0.0},
        {"one of two pairs reordered", {hd, right, display(2, 100, 1920, 1080)}, {hd, right, third},
         0.4 + 0.3 + 0.15 + 0.15 * 0.5},
        {"other resolution", {display(0, 0, 2560, 1440, true)}, {hd}, 0.4 + 0.3 * 0.75 + 0.15 + 0.15},
        {"no current displays", {}, {hd}, 0.2 + 0.0 + 0.075 + 0.15},
        {"nothing at all", {}, {}, 0.4 + 0.0 + 0.075 + 0.15},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(quietMatch(c.current, c.saved), c.score, 1e-9) << c.what;
}

TEST(MonitorMatcher, PartialScores)
{
    const MonitorMatcher matcher;
    EXPECT_DOUBLE_EQ(matcher.resolutionScore({display(0, 0, 1920, 1080)}, {display(0, 0, 2560, 1440)}), 0.75);
    // Displays beyond the shorter list are ignored.
    EXPECT_DOUBLE_EQ(matcher.resolutionScore({display(0, 0, 1920, 1080), display(1, 0, 10, 10)},
                                             {display(0, 0, 1920, 1080), display(1, 0, 10000, 10000),
                                              display(2, 0, 1, 1)}),
                     (1.0 + (1.0 - (0.999 + 0.999) / 2)) / 2);
    EXPECT_DOUBLE_EQ(matcher.resolutionScore({}, {display(0, 0, 1, 1)}), 0.0);
    EXPECT_DOUBLE_EQ(matcher.primaryScore({display(0, 0, 1, 1)}, {display(0, 0, 1, 1, true)}), 0.5);
    EXPECT_DOUBLE_EQ(matcher.arrangementScore({display(0, 0, 1, 1)}, {display(0, 500, 1, 1)}), 1.0);
    EXPECT_DOUBLE_EQ(matcher.arrangementScore({display(0, 0, 1, 1), display(1, 5, 1, 1)},
                                              {display(0, 0, 1, 1), display(1, 0, 1, 1)}),
                     0.0);  // equal x is not "strictly left of"
}

TEST(MonitorMatcher, LogsTheScoreAndItsReasons)
{
    LogCapture log;
    MonitorMatcher().matchMonitors({display(0, 0, 2560, 1440, true)},
                                   {display(0, 0, 1920, 1080), display(1, -1920, 1920, 1080, true)});
    EXPECT_EQ(log.output(),
              "🖥️ Matching monitor setups...\n"
              "  Current: 1 monitor(s)\n"
              "  Saved: 2 monitor(s)\n"
              "  📊 Match score: 57.5%\n"
              "  📝 ⚠️ Different monitor count (current: 1, saved: 2); ⚠️ Different resolutions; "
              "⚠️ Different primary monitor; ✅ Similar monitor arrangement\n");

    log.clear();
    MonitorMatcher().matchMonitors({display(0, 0, 1920, 1080, true)}, {display(0, 0, 1920, 1080, true)});
    EXPECT_NE(log.output().find(
                  "  📊 Match score: 100.0%\n  📝 ✅ Same number of monitors (1); ✅ Resolutions match closely; "
                  "✅ Primary monitor matches; ✅ Similar monitor arrangement\n"),
              std::string::npos);
}

TEST(MonitorMatcher, MapsSavedDisplaysToCurrentPositions)
{
    const MonitorMatcher matcher;
    const MonitorList saved{display(0, 0, 1, 1), display(1, 1, 1, 1), display(2, 2, 1, 1)};
    const QMap<qint64, qint64> toPrimary{{0, 0}, {1, 1}, {2, 1}};
    EXPECT_EQ(matcher.mapDisplays(saved, {display(0, 0, 1, 1), display(1, 1, 1, 1, true)}), toPrimary);
    const QMap<qint64, qint64> toFirst{{0, 0}, {1, 0}, {2, 0}};
    EXPECT_EQ(matcher.mapDisplays(saved, {display(0, 0, 1, 1)}), toFirst);
    EXPECT_TRUE(matcher.mapDisplays({}, {display(0, 0, 1, 1)}).isEmpty());
}

TEST(MonitorMatcher, ScalesWindowFramesBetweenDisplays)
{
    const MonitorMatcher matcher;
    WindowInfo window = bareWindow();
    window.frame = QRectF(100, 50, 800, 600);
    window.screen = 0;
    const MonitorList saved{monitor(0, QRectF(0, 0, 1000, 800))};
    const MonitorList current{monitor(0, QRectF(0, 0, 2000, 1600))};
    const auto map = matcher.mapDisplays(saved, current);

    const WindowInfo scaled = matcher.scaleWindow(window, saved, current, map);
    EXPECT_EQ(scaled.frame, QRectF(200, 100, 1600, 1200));
    WindowInfo rest = scaled;
    rest.frame = window.frame;
    EXPECT_EQ(rest, window);  // nothing else changes

    // Offsets between the displays move the window along.
    const MonitorList movedSaved{monitor(0, QRectF(0, 0, 1, 1)), monitor(1, QRectF(1000, 0, 1000, 800))};
    const MonitorList movedCurrent{monitor(0, QRectF(-500, 100, 1000, 400), true)};
    window.screen = 1;
    const WindowInfo moved = matcher.scaleWindow(window, movedSaved, movedCurrent,
                                                 matcher.mapDisplays(movedSaved, movedCurrent));
    EXPECT_EQ(moved.frame, QRectF(-1500 + 100, 100 + 25, 800, 300));
    EXPECT_EQ(moved.screen, 1);
}

TEST(MonitorMatcher, LeavesWindowsItCannotPlaceUnchanged)
{
    const MonitorMatcher matcher;
    WindowInfo window = bareWindow();
    window.frame = QRectF(100, 50, 800, 600);
    const MonitorList current{monitor(0, QRectF(0, 0, 2000, 1600))};
    const MonitorList saved{monitor(0, QRectF(0, 0, 1000, 800))};
    const MonitorList zeroWidth{monitor(0, QRectF(0, 0, 0, 800))};
    const MonitorList zeroHeight{monitor(0, QRectF(0, 0, 1000, 0))};
    struct Case {
        const char* what;
        qint64 screen;
        MonitorList saved, current;
        QMap<qint64, qint64> map;
    };
    const Case cases[] = {
        {"screen not in the map", 3, saved, current, {{0, 0}}},
        {"negative screen", -1, saved, current, {{-1, 0}}},
        {"screen beyond the saved list", 4, saved, current, {{4, 0}}},
        {"map target beyond the current list", 0, saved, current, {{0, 7}}},
        {"no current displays", 0, saved, {}, {{0, 0}}},
        {"saved display without width", 0, zeroWidth, current, {{0, 0}}},
        {"saved display without height", 0, zeroHeight, current, {{0, 0}}},
    };
    for (const Case& c : cases) {
        window.screen = c.screen;
        EXPECT_EQ(matcher.scaleWindow(window, c.saved, c.current, c.map), window) << c.what;
    }
}

} // namespace
