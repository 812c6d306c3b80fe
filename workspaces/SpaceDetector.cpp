#include "workspaces/SpaceDetector.h"

#include "platform/Log.h"

namespace {
const QString desktopKey = QStringLiteral("_NET_WM_DESKTOP");
}

QString SpaceDetector::methodText(Method method)
{
    switch (method) {
    case Method::directAPI:
        return QStringLiteral("Direct API (_NET_WM_DESKTOP)");
    case Method::visibilityCorrelation:
        return QStringLiteral("Visibility Correlation");
    case Method::historicalMapping:
        return QStringLiteral("Historical Mapping");
    case Method::unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

double SpaceDetector::confidence(Method method)
{
    switch (method) {
    case Method::directAPI:
        return 1.0;
    case Method::visibilityCorrelation:
        return 0.9;
    case Method::historicalMapping:
        return 0.5;
    case Method::unknown:
        break;
    }
    return 0.0;
}

bool SpaceDetector::isOnScreen(const SystemWindow& window, std::optional<qint64> currentDesktop)
{
    if (!window.isViewable)
        return false;
    // A window without a desktop, or a manager without desktops, shows wherever it is mapped.
    if (!window.desktop || !currentDesktop || *window.desktop == WindowSystem::allDesktops)
        return true;
    return *window.desktop == *currentDesktop;
}

SpaceDetector::SpaceDetector(WindowSystem& windowSystem, QObject* parent)
    : QObject(parent)
    , windowSystem_(windowSystem)
{
    qCInfo(lcWorkspaces).noquote() << QStringLiteral("🔍 SpaceDetector initialized");
    detectCurrentSpace();
}

void SpaceDetector::detectCurrentSpace()
{
    if (const auto current = windowSystem_.currentDesktop()) {
        currentSpace_ = *current;
        qCInfo(lcWorkspaces).noquote() << QStringLiteral("✅ Current space detected: %1").arg(*current);
        emit currentSpaceChanged();
        return;
    }
    if (!currentSpace_) {
        currentSpace_ = 0;
        qCWarning(lcWorkspaces).noquote() << QStringLiteral("⚠️ Could not detect current space, assuming Space 0");
        emit currentSpaceChanged();
    }
}

SpaceDetector::Result SpaceDetector::detectSpace(quint64 windowNumber)
{
    const std::optional<SystemWindow> window = windowSystem_.window(windowNumber);
    const bool onScreen = window && isOnScreen(*window, windowSystem_.currentDesktop());

    if (window && window->desktop) {
        const qint64 space = *window->desktop;
        qCDebug(lcWorkspaces).noquote() << QStringLiteral("✅ Direct API: Window %1 -> Space %2 (key: %3)").arg(windowNumber).arg(space).arg(desktopKey);
        windowSpaceHistory_.insert(windowNumber, space);
        return {space, Method::directAPI, confidence(Method::directAPI), onScreen};
    }
    if (window && !windowSpaceHistory_.contains(windowNumber)) {
        qCDebug(lcWorkspaces).noquote() << QStringLiteral("📋 Available keys for window %1:").arg(windowNumber);
        for (const QString& key : windowSystem_.propertyNames(windowNumber))
            qCDebug(lcWorkspaces).noquote() << QStringLiteral("  - ") + key;
    }
    if (onScreen && currentSpace_) {
        windowSpaceHistory_.insert(windowNumber, *currentSpace_);
        return {*currentSpace_, Method::visibilityCorrelation, confidence(Method::visibilityCorrelation), true};
    }
    const auto known = windowSpaceHistory_.constFind(windowNumber);
    if (known != windowSpaceHistory_.constEnd())
        return {known.value(), Method::historicalMapping, confidence(Method::historicalMapping), onScreen};
    qCWarning(lcWorkspaces).noquote() << QStringLiteral("⚠️ Could not detect space for window %1").arg(windowNumber);
    return {std::nullopt, Method::unknown, 0.0, onScreen};
}
