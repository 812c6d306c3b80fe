#pragma once

#include "platform/GlobalHotkeySource.h"

#include <QObject>

#include <set>
#include <vector>

struct _XDisplay;
union _XEvent;
class X11Connection;

// Global shortcuts on X11: passive key grabs on the root window over the
// shared connection, whose key events it watches. Each combination is also
// grabbed with CapsLock and NumLock on.
class X11GlobalHotkeySource final : public QObject, public GlobalHotkeySource {
    Q_OBJECT
public:
    // The connection outlives the source.
    explicit X11GlobalHotkeySource(X11Connection& connection, QObject* parent = nullptr);
    ~X11GlobalHotkeySource() override;

    bool isAvailable() const override;
    QString unavailableReason() const override;
    void setPressHandler(PressHandler onPress) override;
    bool registerHotkey(int identifier, const HotkeyCombination& combination, QString* error) override;
    void unregisterHotkey(int identifier) override;

private:
    struct Grab {
        int identifier;
        unsigned keycode;
        unsigned modifiers;
    };

    void readModifierMasks();
    std::vector<unsigned> lockVariants() const;
    void ungrab(const Grab& grab);
    void handleEvent(const _XEvent& event);
    void dispatchQueuedSoon();

    X11Connection& connection_;
    _XDisplay* display_ = nullptr;
    int eventHandlerId_ = 0;
    unsigned superMask_ = 0;
    unsigned numLockMask_ = 0;
    std::vector<Grab> grabs_;
    std::set<unsigned> keysDown_;  // a held key repeats; only its first press counts
    PressHandler onPress_;
};
