#pragma once

#include <QString>

#include <optional>

// Why an application could not be started, with one user-facing description per case.
struct AppLaunchError {
    enum class Kind { launchFailed, appNotFound, launchTimeout, maxAttemptsReached };

    Kind kind = Kind::launchFailed;
    std::optional<QString> underlying;  // launchFailed: the platform's description, when it gave one

    static AppLaunchError launchFailed(std::optional<QString> underlying = std::nullopt)
    {
        return {Kind::launchFailed, std::move(underlying)};
    }
    static AppLaunchError appNotFound() { return {Kind::appNotFound, std::nullopt}; }
    static AppLaunchError launchTimeout() { return {Kind::launchTimeout, std::nullopt}; }
    static AppLaunchError maxAttemptsReached() { return {Kind::maxAttemptsReached, std::nullopt}; }

    QString description() const
    {
        switch (kind) {
        case Kind::launchFailed:
            return underlying ? QStringLiteral("Failed to launch application: ") + *underlying
                              : QStringLiteral("Failed to launch application.");
        case Kind::appNotFound:
            return QStringLiteral("The application could not be found on this system.");
        case Kind::launchTimeout:
            return QStringLiteral("Application took too long to launch.");
        case Kind::maxAttemptsReached:
            break;
        }
        return QStringLiteral("Maximum launch attempts reached for this application.");
    }

    bool operator==(const AppLaunchError&) const = default;
};
