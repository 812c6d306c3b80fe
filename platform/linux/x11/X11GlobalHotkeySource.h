#pragma once

#include "platform/GlobalHotkeySource.h"

#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <set>
#include <vector>

struct _XDisplay;

// Global shortcuts on X11: passive key grabs on the root window over a
// connection of its own, read through a socket notifier in the event loop.
// Each combination is also grabbed with CapsLock and NumLock on.
class X11GlobalHotkeySource final : public QObject, public GlobalHotkeySource {
    Q_OBJECT
public:
    // An empty display name means $DISPLAY.
    explicit X11GlobalHotkeySource(const QByteArray& displayName = {}, QObject* parent = nullptr);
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
    void readEvents();

    _XDisplay* display_ = nullptr;
    QString unavailableReason_;
    unsigned superMask_ = 0;
    unsigned numLockMask_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Grab> grabs_;
    std::set<unsigned> keysDown_;  // a held key repeats; only its first press counts
    PressHandler onPress_;
};
