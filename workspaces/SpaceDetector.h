#pragma once

#include "platform/WindowSystem.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// Finds the virtual desktop ("Space") of a window: the window's own desktop
// property first, then the current desktop for a window on screen, then what
// this run saw of the window before.
class SpaceDetector : public QObject {
    Q_OBJECT

public:
    enum class Method { directAPI, visibilityCorrelation, historicalMapping, unknown };

    struct Result {
        std::optional<qint64> spaceId;
        Method method = Method::unknown;
        double confidence = 0.0;
        bool isOnScreen = false;
    };

    static QString methodText(Method method);
    static double confidence(Method method);
    // Viewable and on the current desktop (or on all desktops).
    static bool isOnScreen(const SystemWindow& window, std::optional<qint64> currentDesktop);

    // Detects the current desktop at once.
    explicit SpaceDetector(WindowSystem& windowSystem, QObject* parent = nullptr);

    Result detectSpace(quint64 windowNumber);
    void detectCurrentSpace();

    std::optional<qint64> currentSpace() const { return currentSpace_; }
    const QHash<quint64, qint64>& windowSpaceHistory() const { return windowSpaceHistory_; }

signals:
    void currentSpaceChanged();

private:
    WindowSystem& windowSystem_;
    std::optional<qint64> currentSpace_;
    QHash<quint64, qint64> windowSpaceHistory_;
};
