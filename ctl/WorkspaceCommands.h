#pragma once

#include <QStringList>

#include <algorithm>
#include <chrono>

class BusClient;
class QTextStream;

// "parlovox-ctl workspace ...": list, save, quick-save, restore, delete.
namespace WorkspaceCommands {

inline constexpr const char* usage =
    "  workspace list                     saved workspaces, newest first\n"
    "  workspace save NAME                save the desktop as NAME\n"
    "  workspace quick-save               save under a generated name\n"
    "  workspace restore NAME [--force]   restore NAME; --force restores even when the monitors differ\n"
    "  workspace delete NAME              delete NAME\n";

// How long "restore" waits for the answer to a workspace of so many windows.
// Each window may need its application started (waited for up to 10 s, then
// 0.5 s to settle), its frame set and, in a terminal, the focus awaited (2 s);
// --force may run the restore a second time.
inline constexpr std::chrono::seconds restorePerWindow{13};
inline constexpr std::chrono::seconds restoreMargin{60};
constexpr std::chrono::seconds restoreTimeout(int windows, bool force)
{
    // No desktop has more; a larger count must not overflow the bus's millisecond time-out.
    const int counted = std::clamp(windows, 0, 10000);
    return (force ? 2 : 1) * (restoreMargin + counted * restorePerWindow);
}

// arguments: what follows "workspace". Exit code: 0 done, 1 failed, 2 usage.
int run(const QStringList& arguments, const BusClient& bus, QTextStream& out, QTextStream& err);

} // namespace WorkspaceCommands
