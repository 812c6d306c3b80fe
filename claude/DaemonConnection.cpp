#include "claude/DaemonConnection.h"

#include "platform/Clock.h"
#include "platform/Log.h"

#include <cerrno>

DaemonConnection::DaemonConnection(QString socketPath, Clock& clock, UnixSocketClient& sockets, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
    , clock_(clock)
    , sockets_(sockets)
    , framer_(LineFramer::daemonLineLimit)
{
}

DaemonConnection::~DaemonConnection() = default;

UnixSocketConnection::WriteResult DaemonConnection::write(const QByteArray& line)
{
    if (!connection_)
        return {-1, EBADF};
    return connection_->write(line);
}

void DaemonConnection::armReconnect()
{
    if (!reconnectTimer_)
        reconnectTimer_ = clock_.createTimer();
    reconnectTimer_->start(std::chrono::seconds(5), true, [this] { emit reconnectDue(); });
}

void DaemonConnection::stopReconnecting()
{
    if (reconnectTimer_)
        reconnectTimer_->stop();
}

void DaemonConnection::connectToSocket()
{
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Attempting to connect to daemon socket at %1...").arg(socketPath_);
    UnixSocketClient::Attempt attempt = sockets_.connectTo(socketPath_);
    switch (attempt.failure) {
    case UnixSocketClient::Failure::create:
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] ERROR: Failed to create socket (errno=%1)").arg(attempt.error);
        return;
    case UnixSocketClient::Failure::connect:
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] ERROR: connect() failed (errno=%1: %2)").arg(attempt.error).arg(qt_error_string(attempt.error));
        return;
    case UnixSocketClient::Failure::peer:
        qCWarning(lcClaude).noquote() << QStringLiteral("[APP] ERROR: Daemon socket peer runs as uid %1, not as uid %2 — connection closed")
                      .arg(attempt.peerUid)
                      .arg(attempt.ownUid);
        return;
    case UnixSocketClient::Failure::none:
        break;
    }
    closeConnection();
    connection_ = std::move(attempt.connection);
    socketFD_ = connection_->descriptor();
    qCInfo(lcClaude).noquote() << QStringLiteral("[APP] Connected to daemon socket (fd=%1)").arg(socketFD_);
    setupReadSource();
    emit connected();
}

void DaemonConnection::setupReadSource()
{
    if (socketFD_ < 0 || !connection_)
        return;
    // The connection belongs to this object, so its callbacks never outlive it.
    connection_->startReading([this](const QByteArray& chunk) { receive(chunk); }, [this] { handleDisconnect(); });
}

void DaemonConnection::receive(const QByteArray& chunk)
{
    qCDebug(lcClaude).noquote() << QStringLiteral("[DAEMON→APP] Received %1 bytes, buffer now %2 bytes")
                  .arg(chunk.size())
                  .arg(framer_.pendingSize() + chunk.size());
    const LineFramer::Output out = framer_.append(chunk);
    if (out.dropped > 0)
        qCWarning(lcClaude).noquote() << QStringLiteral("[DAEMON→APP] Dropped %1 message(s) longer than %2 bytes")
                              .arg(out.dropped)
                              .arg(framer_.maxLine());
    for (const QByteArray& line : out.lines)
        emit lineReceived(line);
}

void DaemonConnection::closeConnection()
{
    if (connection_) {
        connection_->close();
        connection_.reset();
    }
    socketFD_ = -1;
    // A tail left by the old connection would corrupt the first line of the next one.
    framer_.clear();
}

void DaemonConnection::handleDisconnect()
{
    closeConnection();
    emit disconnected();
}
