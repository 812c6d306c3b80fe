#include "platform/linux/x11/X11GlobalHotkeySource.h"

#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/XErrorTrap.h"

#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

namespace {

KeySym keysymFor(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    return NoSymbol;
}

} // namespace

X11GlobalHotkeySource::X11GlobalHotkeySource(X11Connection& connection, QObject* parent)
    : QObject(parent)
    , connection_(connection)
    , display_(connection.display())
{
    if (!display_)
        return;
    // Without this, a held key sends release/press pairs and each would count.
    // Set per client, so for the whole shared connection; only this class reads key events.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    readModifierMasks();
    eventHandlerId_ = connection_.addEventHandler([this](const XEvent& event) { handleEvent(event); });
}

X11GlobalHotkeySource::~X11GlobalHotkeySource()
{
    if (!display_)
        return;
    connection_.removeEventHandler(eventHandlerId_);
    for (const Grab& grab : grabs_)
        ungrab(grab);
    XFlush(display_);
}

bool X11GlobalHotkeySource::isAvailable() const
{
    return display_ != nullptr;
}

QString X11GlobalHotkeySource::unavailableReason() const
{
    return connection_.unavailableReason();
}

void X11GlobalHotkeySource::setPressHandler(PressHandler onPress)
{
    onPress_ = std::move(onPress);
}

bool X11GlobalHotkeySource::registerHotkey(int identifier, const HotkeyCombination& combination, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!display_)
        return fail(connection_.unavailableReason());
    unregisterHotkey(identifier);

    const KeySym keysym = keysymFor(combination.key);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
    if (keycode == 0)
        return fail(QStringLiteral("the key is not on this keyboard"));

    unsigned modifiers = 0;
    if (combination.modifiers & Qt::ShiftModifier)
        modifiers |= ShiftMask;
    if (combination.modifiers & Qt::ControlModifier)
        modifiers |= ControlMask;
    if (combination.modifiers & Qt::AltModifier)
        modifiers |= Mod1Mask;
    if (combination.modifiers & Qt::MetaModifier)
        modifiers |= superMask_;

    const Grab grab{identifier, keycode, modifiers};
    const QString grabError = [&] {
        XErrorTrap trap(display_);
        for (unsigned lock : lockVariants())
            XGrabKey(display_, keycode, modifiers | lock, DefaultRootWindow(display_), False, GrabModeAsync,
                     GrabModeAsync);
        return trap.sync();
    }();
    if (!grabError.isEmpty()) {
        // A refused request grabs nothing; drop the variants that did succeed.
        ungrab(grab);
        return fail(grabError);
    }
    grabs_.push_back(grab);
    dispatchQueuedSoon();
    return true;
}

void X11GlobalHotkeySource::unregisterHotkey(int identifier)
{
    auto it = std::find_if(grabs_.begin(), grabs_.end(), [identifier](const Grab& g) { return g.identifier == identifier; });
    if (it == grabs_.end())
        return;
    ungrab(*it);
    keysDown_.erase(it->keycode);
    grabs_.erase(it);
    // Released once this returns, so another program can take the combination at once.
    XSync(display_, False);
    dispatchQueuedSoon();
}

// Replies read while syncing may have queued events the socket notifier will not report.
void X11GlobalHotkeySource::dispatchQueuedSoon()
{
    QTimer::singleShot(0, &connection_, &X11Connection::dispatchQueuedEvents);
}

void X11GlobalHotkeySource::readModifierMasks()
{
    superMask_ = Mod4Mask;
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map)
        return;
    const KeyCode numLock = XKeysymToKeycode(display_, XK_Num_Lock);
    const KeyCode superLeft = XKeysymToKeycode(display_, XK_Super_L);
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0)
                continue;
            if (code == numLock)
                numLockMask_ = 1u << modifier;
            if (code == superLeft)
                superMask_ = 1u << modifier;
        }
    }
    XFreeModifiermap(map);
}

std::vector<unsigned> X11GlobalHotkeySource::lockVariants() const
{
    if (numLockMask_ == 0)
        return {0, LockMask};
    return {0, LockMask, numLockMask_, LockMask | numLockMask_};
}

void X11GlobalHotkeySource::ungrab(const Grab& grab)
{
    for (unsigned lock : lockVariants())
        XUngrabKey(display_, grab.keycode, grab.modifiers | lock, DefaultRootWindow(display_));
}

void X11GlobalHotkeySource::handleEvent(const XEvent& event)
{
    if (event.type == KeyRelease) {
        keysDown_.erase(event.xkey.keycode);
        return;
    }
    if (event.type != KeyPress)
        return;
    const unsigned state = event.xkey.state & ~(LockMask | numLockMask_);
    auto grab = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) {
        return g.keycode == event.xkey.keycode && g.modifiers == state;
    });
    if (grab == grabs_.end() || !keysDown_.insert(event.xkey.keycode).second)
        return;
    if (PressHandler handler = onPress_)
        handler(grab->identifier);
}
