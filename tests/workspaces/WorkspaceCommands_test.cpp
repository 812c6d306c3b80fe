#include "ctl/WorkspaceCommands.h"
#include "workspaces/AppLauncher.h"
#include "workspaces/TerminalContextDetector.h"
#include "workspaces/WindowRestorer.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The ctl gives up on a restore only after the app's own bounded steps must
// have answered: every window's application launched and settled, its frame
// set, a terminal's focus awaited; and all of it twice when forced.
TEST(WorkspaceCommands, RestoreWaitOutlastsTheLongestRestore)
{
    const auto longestPerWindow = AppLauncher::launchTimeout + AppLauncher::settleDelay + WindowRestorer::windowDelay
                                  + TerminalContextDetector::focusTimeout;
    for (const int windows : {0, 1, 14, 40, 300}) {
        for (const bool force : {false, true}) {
            const auto longest = (force ? 2 : 1) * windows * longestPerWindow;
            EXPECT_GT(WorkspaceCommands::restoreTimeout(windows, force), longest) << windows << " windows, force " << force;
        }
    }
    // The bus takes the time-out in int milliseconds.
    const auto huge = std::chrono::duration_cast<std::chrono::milliseconds>(WorkspaceCommands::restoreTimeout(INT_MAX, true));
    EXPECT_LE(huge.count(), INT_MAX);
    EXPECT_GT(WorkspaceCommands::restoreTimeout(-5, false).count(), 0);
}

} // namespace
