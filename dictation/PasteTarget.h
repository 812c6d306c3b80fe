#pragma once

#include <QtGlobal>

#include <optional>

// The window that had the keyboard focus as a recording started: where its
// text is to be pasted.
struct PasteTarget {
    std::optional<quint64> window;  // none when the desktop does not say (a Wayland program's window)
    bool terminal = false;          // a terminal emulator: pasted with Ctrl+Shift+V
    bool ownWindow = false;         // one of Parlovox's own windows: nothing is pasted
};
