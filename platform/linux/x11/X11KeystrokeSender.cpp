#include "platform/linux/x11/X11KeystrokeSender.h"

#include "platform/Clock.h"
#include "platform/linux/x11/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

X11KeystrokeSender::X11KeystrokeSender(Display* display, Clock& clock)
    : display_(display)
    , clock_(clock)
{
}

X11KeystrokeSender::~X11KeystrokeSender()
{
    restoreMap();
}

bool X11KeystrokeSender::isAvailable()
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
}

unsigned long X11KeystrokeSender::keysymFor(char32_t c)
{
    if (c == U'\n' || c == U'\r')
        return XK_Return;
    if (c == U'\t')
        return XK_Tab;
    // Latin-1 keysyms are the code points themselves; the rest of Unicode lives at 0x01000000 + code point.
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return c;
    return 0x01000000ul | c;
}

X11KeystrokeSender::Key X11KeystrokeSender::keyFor(unsigned long keysym, QString* error)
{
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display_, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (!map) {
        if (error)
            *error = QStringLiteral("cannot read the keyboard map");
        return {};
    }
    Key found;
    int spare = 0;
    for (int code = minCode; code <= maxCode && found.keycode == 0; ++code) {
        const KeySym* syms = map + (code - minCode) * perCode;
        // Only the first two levels: others need modifiers (AltGr) that vary by layout.
        if (perCode > 0 && syms[0] == keysym)
            found = {static_cast<unsigned>(code), false};
        else if (perCode > 1 && syms[1] == keysym)
            found = {static_cast<unsigned>(code), true};
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && syms[i] == NoSymbol;
        // From the top: low spare codes are sometimes claimed by keyboards that appear later.
        if (empty)
            spare = code;
    }
    XFree(map);
    if (found.keycode != 0)
        return found;
    if (spare == 0) {
        if (error)
            *error = QStringLiteral("no spare key code for U+%1").arg(keysym & 0xFFFFFF, 4, 16, QLatin1Char('0'));
        return {};
    }
    KeySym both[2] = {keysym, keysym};
    XErrorTrap trap(display_);
    XChangeKeyboardMapping(display_, spare, 2, both, 1);
    const QString failure = trap.sync();
    if (!failure.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot map a key: ") + failure;
        return {};
    }
    borrowed_.insert(keysym, static_cast<unsigned>(spare));
    return {static_cast<unsigned>(spare), false};
}

bool X11KeystrokeSender::typeText(const QString& text, QString* error)
{
    if (!isAvailable()) {
        if (error)
            *error = QStringLiteral("the X server has no XTest extension");
        return false;
    }
    // Resolve every key first so a missing one types nothing at all.
    std::vector<Key> keys;
    for (char32_t c : text.toUcs4()) {
        const unsigned long keysym = keysymFor(c);
        const auto borrowed = borrowed_.constFind(keysym);
        const Key key = borrowed != borrowed_.constEnd() ? Key{borrowed.value(), false} : keyFor(keysym, error);
        if (key.keycode == 0)
            return false;
        keys.push_back(key);
    }
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    XErrorTrap trap(display_);
    for (const Key& key : keys) {
        if (key.shift)
            XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, key.keycode, True, CurrentTime);
        XTestFakeKeyEvent(display_, key.keycode, False, CurrentTime);
        if (key.shift)
            XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    }
    const QString failure = trap.sync();
    if (!borrowed_.isEmpty())
        restoreTimer_ = clock_.singleShot(mapRestoreDelay, [this] { restoreMap(); });
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

void X11KeystrokeSender::pressShortcut(Qt::KeyboardModifiers modifiers, Qt::Key key, Done done)
{
    if (!isAvailable()) {
        done(false, QStringLiteral("the X server has no XTest extension"));
        return;
    }
    std::vector<KeySym> wanted;
    if (modifiers & Qt::ControlModifier)
        wanted.push_back(XK_Control_L);
    if (modifiers & Qt::ShiftModifier)
        wanted.push_back(XK_Shift_L);
    if (modifiers & Qt::AltModifier)
        wanted.push_back(XK_Alt_L);
    if (modifiers & Qt::MetaModifier)
        wanted.push_back(XK_Super_L);
    // Letters by their lower-case keysym: Shift is pressed only when asked for.
    const KeySym pressed = (key >= Qt::Key_A && key <= Qt::Key_Z) ? KeySym(XK_a + (key - Qt::Key_A)) : KeySym(key);
    std::vector<KeyCode> codes;
    for (const KeySym keysym : wanted)
        codes.push_back(XKeysymToKeycode(display_, keysym));
    codes.push_back(XKeysymToKeycode(display_, pressed));
    if (std::find(codes.begin(), codes.end(), KeyCode(0)) != codes.end()) {
        done(false, QStringLiteral("the keyboard map has no key for the shortcut"));
        return;
    }
    // Modifiers the user still holds (Super+Shift of the hot key that stopped the
    // recording) would change the shortcut: they are let go first. They are not
    // pressed again afterwards: a key released meanwhile would then stay down.
    std::vector<KeyCode> userHeld;
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    if (XModifierKeymap* modifierMap = XGetModifierMapping(display_)) {
        for (int i = 0; i < 8 * modifierMap->max_keypermod; ++i) {
            const KeyCode code = modifierMap->modifiermap[i];
            if (code != 0 && (keys[code / 8] & (1 << (code % 8)))
                && std::find(userHeld.begin(), userHeld.end(), code) == userHeld.end())
                userHeld.push_back(code);
        }
        XFreeModifiermap(modifierMap);
    }
    XErrorTrap trap(display_);
    for (const KeyCode code : userHeld)
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
    for (const KeyCode code : codes)
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(display_, *code, False, CurrentTime);
    const QString failure = trap.sync();
    done(failure.isEmpty(), failure);
}

void X11KeystrokeSender::restoreMap()
{
    if (borrowed_.isEmpty())
        return;
    XErrorTrap trap(display_);
    for (unsigned code : std::as_const(borrowed_)) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display_, static_cast<int>(code), 2, none, 1);
    }
    borrowed_.clear();
}
