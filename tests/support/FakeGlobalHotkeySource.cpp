#include "tests/support/FakeGlobalHotkeySource.h"

bool FakeGlobalHotkeySource::isAvailable() const
{
    return unavailable.isEmpty();
}

QString FakeGlobalHotkeySource::unavailableReason() const
{
    return unavailable;
}

void FakeGlobalHotkeySource::setPressHandler(PressHandler onPress)
{
    onPress_ = std::move(onPress);
}

bool FakeGlobalHotkeySource::registerHotkey(int identifier, const HotkeyCombination& combination, QString* error)
{
    if (refuse.contains(identifier)) {
        if (error)
            *error = refuse.value(identifier);
        return false;
    }
    registered.insert(identifier, combination);
    return true;
}

void FakeGlobalHotkeySource::unregisterHotkey(int identifier)
{
    registered.remove(identifier);
}

void FakeGlobalHotkeySource::press(int identifier)
{
    if (!registered.contains(identifier))
        return;
    // A copy: the handler may be removed while it runs.
    if (auto handler = onPress_)
        handler(identifier);
}
