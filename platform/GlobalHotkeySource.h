#pragma once

#include <QString>
#include <Qt>

#include <functional>

// A key combination that works from any application, e.g. Super+Shift+B.
struct HotkeyCombination {
    Qt::Key key = Qt::Key_unknown;  // letters and digits
    Qt::KeyboardModifiers modifiers;  // MetaModifier is the Super (Command) key
    // For desktops that list an application's shortcuts: a stable name and what it does.
    QString name;
    QString description;
};

// System-wide keyboard shortcuts. Presses arrive on the main thread.
class GlobalHotkeySource {
public:
    using PressHandler = std::function<void(int identifier)>;
    // bound false with the desktop's reason.
    using DecisionHandler = std::function<void(int identifier, bool bound, const QString& reason)>;

    virtual ~GlobalHotkeySource() = default;

    // False when the desktop offers no global shortcuts to this process
    // (no X display); unavailableReason() then says why.
    virtual bool isAvailable() const = 0;
    virtual QString unavailableReason() const = 0;

    // Presses of every registered combination go to one handler; an empty
    // handler removes it.
    virtual void setPressHandler(PressHandler onPress) = 0;
    // Registers combination under identifier. False with the desktop's reason
    // when it is refused, e.g. because another program holds it.
    virtual bool registerHotkey(int identifier, const HotkeyCombination& combination, QString* error) = 0;
    // Safe for identifiers that were never registered.
    virtual void unregisterHotkey(int identifier) = 0;

    // Desktops that ask the user first (a portal) decide after registerHotkey
    // answered true: the decision for each identifier then comes once, later,
    // through the decision handler.
    virtual bool decidesLater() const { return false; }
    virtual void setDecisionHandler(DecisionHandler /*onDecision*/) {}
};
