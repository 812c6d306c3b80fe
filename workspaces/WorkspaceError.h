#pragma once

#include <QString>

// The error of the workspaces subsystem, with one user-facing description per case.
struct WorkspaceError {
    enum class Kind {
        saveFailed,
        loadFailed,
        restoreFailed,
        accessibilityPermissionDenied,
        noWindowsFound,
        invalidWorkspaceName,
        workspaceNotFound,
    };

    Kind kind = Kind::workspaceNotFound;
    // The underlying error's description (save/load) or the reason text (restore).
    QString detail;

    static WorkspaceError saveFailed(const QString& underlying) { return {Kind::saveFailed, underlying}; }
    static WorkspaceError loadFailed(const QString& underlying) { return {Kind::loadFailed, underlying}; }
    static WorkspaceError restoreFailed(const QString& reason) { return {Kind::restoreFailed, reason}; }
    static WorkspaceError accessibilityPermissionDenied() { return {Kind::accessibilityPermissionDenied, {}}; }
    static WorkspaceError noWindowsFound() { return {Kind::noWindowsFound, {}}; }
    static WorkspaceError invalidWorkspaceName() { return {Kind::invalidWorkspaceName, {}}; }
    static WorkspaceError workspaceNotFound() { return {Kind::workspaceNotFound, {}}; }

    QString description() const;

    bool operator==(const WorkspaceError&) const = default;
};
