#pragma once

#include <functional>
#include <utility>

// Stores value in field and, only when that changed it, emits the sender's
// change signal (with args, if the signal takes any). True when it changed.
template <typename Sender, typename Signal, typename T, typename U, typename... Args>
bool changeAndNotify(Sender* sender, T& field, U&& value, Signal changed, Args&&... args)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    std::invoke(changed, sender, std::forward<Args>(args)...);
    return true;
}
