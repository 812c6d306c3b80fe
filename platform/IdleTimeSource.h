#pragma once

// Seconds since the user last pressed a key, clicked, scrolled or moved the mouse.
class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;
    // 0 when the desktop cannot tell (the user then counts as present).
    virtual double secondsSinceLastInput() const = 0;
};
