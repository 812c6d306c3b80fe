#pragma once

#include <QByteArray>
#include <QString>

// Files only their owner may read (mode 0600): prompts, session logs, window
// titles, the API key. Private from their creation on, whatever the umask, and
// made private again when they exist with wider permissions.
namespace PrivateFile {

// Makes the file 0600, creating it empty when it is missing; false with a reason.
bool restrict(const QString& path, QString* error = nullptr);
// Replaces the content atomically, creating the folder when needed; false with a reason.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace PrivateFile
