#pragma once

#include "platform/GlobalHotkeySource.h"

#include <functional>
#include <optional>

// The global shortcuts Super+Shift+B and Super+Shift+X (Command-Shift-B/X on a
// Mac keyboard). Both run the same callback. Registers at construction and
// unregisters when destroyed; the source must outlive the manager.
class HotkeyManager {
public:
    static constexpr int identifierB = 1;
    static constexpr int identifierX = 2;

    explicit HotkeyManager(GlobalHotkeySource& source);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // What a press runs; set by the owner after construction.
    void setCallback(std::function<void()> callback);

    bool isRegisteredB() const { return hotKeyRefB_.has_value(); }
    bool isRegisteredX() const { return hotKeyRefX_.has_value(); }

private:
    std::optional<int> registerHotkey(int identifier, Qt::Key key, const QString& symbol);
    void handlePress();

    GlobalHotkeySource& source_;
    std::optional<int> hotKeyRefB_;
    std::optional<int> hotKeyRefX_;
    bool eventHandler_ = false;
    std::function<void()> callback_;
    const Qt::Key keyCodeB_ = Qt::Key_B;
    const Qt::Key keyCodeX_ = Qt::Key_X;
    const Qt::KeyboardModifiers modifiers_ = Qt::MetaModifier | Qt::ShiftModifier;
};
