#pragma once

class QWindow;

// Keeps a top-level window on every virtual desktop of an EWMH window manager.
// Call it once the native window exists; it sets the hints on the unmapped
// window and asks the window manager again once the window is mapped, since
// managers read them at different times. Does nothing outside X11.
namespace X11AllDesktops {
void apply(QWindow* window);
}
