#pragma once

#include "platform/UnixSocketClient.h"

#include <memory>

class ClaudeSessionManager;
class Clock;
class Timer;

// The socket side of ClaudeSessionManager: connection attempts, the 5 s
// reconnect timer, reading chunks into the manager and closing.
class DaemonConnection {
public:
    DaemonConnection(ClaudeSessionManager& manager, Clock& clock, UnixSocketClient& sockets);
    ~DaemonConnection();

    void connect();
    void connectToSocket();
    void setupReadSource();
    void handleDisconnect();
    void disconnect();

    int socketFD() const { return socketFD_; }
    // One write() of the whole line; only while socketFD() is not negative.
    UnixSocketConnection::WriteResult write(const QByteArray& line);

private:
    void closeConnection();

    ClaudeSessionManager& manager_;
    Clock& clock_;
    UnixSocketClient& sockets_;
    std::unique_ptr<UnixSocketConnection> connection_;
    int socketFD_ = -1;
    std::unique_ptr<Timer> reconnectTimer_;
};
