#pragma once

#include <QStringList>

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

// arguments: what follows "workspace". Exit code: 0 done, 1 failed, 2 usage.
int run(const QStringList& arguments, const BusClient& bus, QTextStream& out, QTextStream& err);

} // namespace WorkspaceCommands
