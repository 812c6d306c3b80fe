#pragma once

#include <QString>

// One line per event on standard output, flushed at once so the lines of
// several components interleave in the order they happened.
namespace Log {
void line(const QString& text);
}
