#pragma once

#include <QString>

struct _XDisplay;

// Collects the X errors of one display while it lives. Xlib's error handler is
// process-wide, so errors of other displays go on to the previous handler,
// which is restored at the end. Kept free of Xlib headers, whose macros
// (None, Status, Bool) clash with Qt's.
class XErrorTrap {
public:
    explicit XErrorTrap(_XDisplay* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far and returns
    // the text of the first error among them, or an empty text.
    QString sync();

private:
    friend struct XErrorTrapHandler;
    using AnyFunction = void (*)();

    _XDisplay* display_;
    AnyFunction previous_;  // the XErrorHandler that was installed before
    XErrorTrap* outer_;
    QString firstError_;
};
