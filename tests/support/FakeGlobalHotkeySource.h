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

    // Delivers a press of a registered identifier to the handler, as the
    // desktop would; presses of unregistered identifiers go nowhere.
    void press(int identifier);
    bool hasHandler() const { return static_cast<bool>(onPress_); }

    QString unavailable;            // set: isAvailable() is false with this reason
    QMap<int, QString> refuse;      // identifier -> error text of a refused registration
    QMap<int, HotkeyCombination> registered;

private:
    PressHandler onPress_;
};
