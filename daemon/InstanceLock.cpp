#include "daemon/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::InstanceLock(QString path)
    : path_(std::move(path))
{
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // releases the lock
}

bool InstanceLock::acquire(QString* error)
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Close-on-exec: a session process must not keep the lock after the daemon is gone.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot open the lock file %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        char holder[32] = {};
        const ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
        ::close(fd);
        if (reason == EWOULDBLOCK) {
            const QByteArray pid = QByteArray(holder, n > 0 ? static_cast<int>(n) : 0).trimmed();
            *error = QStringLiteral("another daemon%1 holds the lock %2")
                         .arg(pid.isEmpty() ? QString() : QStringLiteral(" (PID %1)").arg(QString::fromLatin1(pid)), path_);
        } else {
            *error = QStringLiteral("cannot lock %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(reason)));
        }
        return false;
    }
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
    }
    fd_ = fd;
    return true;
}
