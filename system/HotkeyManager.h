#pragma once

#include "platform/GlobalHotkeySource.h"

#include <functional>
#include <optional>

// The global shortcuts Super+Shift+B and Super+Shift+X. Both run the same
// callback. Registers at construction (a desktop that asks the user decides
// later) and unregisters when destroyed; the source must outlive the manager.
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
    // Runs once when it is known that no shortcut could be had, with the reason;
    // at once when that is already known.
    void setFailureHandler(std::function<void(const QString& reason)> onFailure);

    bool isRegisteredB() const { return hotKeyRefB_.has_value(); }
    bool isRegisteredX() const { return hotKeyRefX_.has_value(); }

private:
    struct Wanted {
        int identifier;
        Qt::Key key;
        QString symbol;  // "Super+Shift+B"
        QString name;    // the portal's shortcut id
        QString description;
    };
    std::optional<int> registerHotkey(const Wanted& wanted);
    void decided(int identifier, bool bound, const QString& reason);
    void report();
    void handlePress();

    GlobalHotkeySource& source_;
    std::optional<int> hotKeyRefB_;
    std::optional<int> hotKeyRefX_;
    bool eventHandler_ = false;
    std::function<void()> callback_;
    std::function<void(const QString&)> onFailure_;
    std::optional<QString> failure_;
    QString lastReason_;
    int undecided_ = 0;
    const Qt::KeyboardModifiers modifiers_ = Qt::MetaModifier | Qt::ShiftModifier;
};
