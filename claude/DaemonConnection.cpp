#include "claude/DaemonConnection.h"

#include "claude/ClaudeSessionManager.h"
#include "platform/Clock.h"
#include "platform/Log.h"

DaemonConnection::DaemonConnection(ClaudeSessionManager& manager, Clock& clock, UnixSocketClient& sockets)
    : manager_(manager)
    , clock_(clock)
    , sockets_(sockets)
{
}

DaemonConnection::~DaemonConnection() = default;

UnixSocketConnection::WriteResult DaemonConnection::write(const QByteArray& line) { return connection_->write(line); }

void DaemonConnection::connect()
{
    if (!manager_.isConnected())
        connectToSocket();
    if (!reconnectTimer_)
        reconnectTimer_ = clock_.createTimer();
    reconnectTimer_->start(std::chrono::seconds(5), true, [this] {
        if (!manager_.isConnected())
            connectToSocket();
    });
}

void DaemonConnection::connectToSocket()
{
    const QString path = manager_.socketPath();
    Log::line(QStringLiteral("[APP] Attempting to connect to daemon socket at %1...").arg(path));
    UnixSocketClient::Attempt attempt = sockets_.connectTo(path);
    switch (attempt.failure) {
    case UnixSocketClient::Failure::create:
        Log::line(QStringLiteral("[APP] ERROR: Failed to create socket (errno=%1)").arg(attempt.error));
        return;
    case UnixSocketClient::Failure::connect:
        Log::line(QStringLiteral("[APP] ERROR: connect() failed (errno=%1: %2)").arg(attempt.error).arg(qt_error_string(attempt.error)));
        return;
    case UnixSocketClient::Failure::peer:
        Log::line(QStringLiteral("[APP] ERROR: Daemon socket peer runs as uid %1, not as uid %2 — connection closed")
                      .arg(attempt.peerUid)
                      .arg(attempt.ownUid));
        return;
    case UnixSocketClient::Failure::none:
        break;
    }
    // A later success replaces an earlier connection.
    closeConnection();
    connection_ = std::move(attempt.connection);
    socketFD_ = connection_->descriptor();
    Log::line(QStringLiteral("[APP] Connected to daemon socket (fd=%1)").arg(socketFD_));
    manager_.setConnected(true);
    setupReadSource();
    Log::line(QStringLiteral("[APP] Sending initial commands: query_status, list_sessions"));
    manager_.sendCommand(QStringLiteral("query_status"));
    manager_.sendCommand(QStringLiteral("list_sessions"));
}

void DaemonConnection::setupReadSource()
{
    if (socketFD_ < 0 || !connection_)
        return;
    // The connection belongs to this object, so its callbacks never outlive it.
    connection_->startReading([this](const QByteArray& chunk) { manager_.processReceivedData(chunk); },
                              [this] { handleDisconnect(); });
}

void DaemonConnection::closeConnection()
{
    if (connection_) {
        connection_->close();
        connection_.reset();
    }
    socketFD_ = -1;
    // A tail left by the old connection would corrupt the first line of the next one.
    manager_.buffer_.clear();
}

void DaemonConnection::handleDisconnect()
{
    closeConnection();
    manager_.setConnected(false);
}

void DaemonConnection::disconnect()
{
    if (reconnectTimer_)
        reconnectTimer_->stop();
    handleDisconnect();
}
