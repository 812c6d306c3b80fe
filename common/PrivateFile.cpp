#include "common/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

bool PrivateFile::restrict(const QString& path, QString* error)
{
    QFile file(path);
    // Created with the mode itself, never for a moment with the umask's.
    const bool ok = file.exists() ? file.setPermissions(ownerOnly)
                                  : file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

bool PrivateFile::write(const QString& path, const QByteArray& bytes, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile gives its temporary file the mode of the file it replaces.
    if (!restrict(path, error))
        return false;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
