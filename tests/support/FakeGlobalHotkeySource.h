#pragma once

#include "platform/GlobalHotkeySource.h"

#include <QMap>

// Global shortcuts without a desktop: records registrations and lets a test
// press a registered combination.
class FakeGlobalHotkeySource final : public GlobalHotkeySource {
public:
    bool isAvailable() const override;
    QString unavailableReason() const override;
    void setPressHandler(PressHandler onPress) override;
    bool registerHotkey(int identifier, const HotkeyCombination& combination, QString* error) override;
    void unregisterHotkey(int identifier) override;
    bool decidesLater() const override { return later; }
    void setDecisionHandler(DecisionHandler onDecision) override { onDecision_ = std::move(onDecision); }

    // Delivers a press of a registered identifier to the handler, as the
    // desktop would; presses of unregistered identifiers go nowhere.
    void press(int identifier);
    bool hasHandler() const { return static_cast<bool>(onPress_); }
    // As a desktop that asked its user: the decision for an identifier asked for.
    void decide(int identifier, bool bound, const QString& reason = {})
    {
        if (!bound)
            registered.remove(identifier);
        if (onDecision_)
            onDecision_(identifier, bound, reason);
    }

    QString unavailable;            // set: isAvailable() is false with this reason
    QMap<int, QString> refuse;      // identifier -> error text of a refused registration
    QMap<int, HotkeyCombination> registered;
    bool later = false;             // decides after registerHotkey, like a portal

private:
    PressHandler onPress_;
    DecisionHandler onDecision_;
};
