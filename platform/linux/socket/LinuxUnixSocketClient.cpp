#include "platform/linux/socket/LinuxUnixSocketClient.h"

#include "platform/linux/socket/SocketPeerCredentials.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class LinuxUnixSocketConnection final : public UnixSocketConnection {
public:
    explicit LinuxUnixSocketConnection(int fd)
        : fd_(fd)
    {
    }
    ~LinuxUnixSocketConnection() override { close(); }

    int descriptor() const override { return fd_; }

    WriteResult write(const QByteArray& bytes) override
    {
        WriteResult result;
        // MSG_NOSIGNAL: a vanished daemon must not raise SIGPIPE in the application.
        result.written = ::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
        if (result.written < 0)
            result.error = errno;
        return result;
    }

    void startReading(std::function<void(const QByteArray&)> onChunk, std::function<void()> onEnd) override
    {
        if (fd_ < 0)
            return;
        onChunk_ = std::move(onChunk);
        onEnd_ = std::move(onEnd);
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { readOnce(); });
    }

    void close() override
    {
        if (notifier_) {
            // Deferred: close() may run inside the notifier's own signal.
            notifier_->setEnabled(false);
            notifier_->deleteLater();
            notifier_ = nullptr;
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    void readOnce()
    {
        char chunk[4096];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            notifier_->setEnabled(false);
            auto onEnd = onEnd_;  // the callback may destroy this object
            if (onEnd)
                onEnd();
            return;
        }
        auto onChunk = onChunk_;
        if (onChunk)
            onChunk(QByteArray(chunk, static_cast<qsizetype>(n)));
    }

    int fd_;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void(const QByteArray&)> onChunk_;
    std::function<void()> onEnd_;
};

} // namespace

UnixSocketClient::Attempt LinuxUnixSocketClient::connectTo(const QString& path)
{
    Attempt attempt;
    attempt.ownUid = static_cast<qint64>(::geteuid());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        attempt.failure = Failure::create;
        attempt.error = errno;
        return attempt;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toLocal8Bit();
    if (encoded.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        ::close(fd);
        attempt.failure = Failure::connect;
        attempt.error = ENAMETOOLONG;
        return attempt;
    }
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    // Non-blocking: a daemon with a full backlog gives EAGAIN instead of hanging the caller.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        attempt.failure = Failure::connect;
        attempt.error = errno;
        ::close(fd);
        return attempt;
    }
    // The socket lives in a shared folder: only a daemon of our own user may answer.
    const SocketPeerCredentials credentials;
    const auto peer = credentials.uidOf(fd);
    if (peer != credentials.ownUid()) {
        attempt.failure = Failure::peer;
        attempt.error = errno;
        attempt.peerUid = peer.value_or(-1);
        ::close(fd);
        return attempt;
    }
    attempt.connection = std::make_unique<LinuxUnixSocketConnection>(fd);
    return attempt;
}
