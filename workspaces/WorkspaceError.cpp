#include "workspaces/WorkspaceError.h"

QString WorkspaceError::description() const
{
    switch (kind) {
    case Kind::saveFailed:
        return QStringLiteral("Failed to save workspace: ") + detail;
    case Kind::loadFailed:
        return QStringLiteral("Failed to load workspace: ") + detail;
    case Kind::restoreFailed:
        return QStringLiteral("Failed to restore workspace: ") + detail;
    case Kind::accessibilityPermissionDenied:
        return QStringLiteral("Accessibility permission is required to manage windows. Please grant access in "
                              "System Settings > Privacy & Security > Accessibility.");
    case Kind::noWindowsFound:
        return QStringLiteral("No windows found to save. Please open some applications first.");
    case Kind::invalidWorkspaceName:
        return QStringLiteral("Please provide a valid workspace name.");
    case Kind::workspaceNotFound:
        break;
    }
    return QStringLiteral("The requested workspace could not be found.");
}
