#pragma once

#include "platform/UnixSocketClient.h"
#include "protocol/LineFramer.h"

#include <QObject>

#include <memory>

class Clock;
class Timer;

// The socket to the daemon: connection attempts, reading and line framing,
// the 5 s reconnect timer and closing. It reports and never decides: whether
// an attempt is wanted is up to whoever handles reconnectDue().
class DaemonConnection : public QObject {
    Q_OBJECT
public:
    DaemonConnection(QString socketPath, Clock& clock, UnixSocketClient& sockets, QObject* parent = nullptr);
    ~DaemonConnection() override;

    // One attempt; a success replaces an earlier connection and starts reading.
    void connectToSocket();
    // Frames one chunk read from the socket; every complete line goes out as
    // lineReceived. A line longer than the daemon's own limit is dropped whole.
    void receive(const QByteArray& chunk);
    // Closes the socket and drops an unfinished line; the reconnect timer stays.
    void handleDisconnect();
    // (Re)arms the repeating 5 s timer.
    void armReconnect();
    void stopReconnecting();

    int socketFD() const { return socketFD_; }
    const QByteArray& pending() const { return framer_.pending(); }
    // One write() of the whole line; only while socketFD() is not negative.
    UnixSocketConnection::WriteResult write(const QByteArray& line);

signals:
    void connected();
    void disconnected();
    void lineReceived(const QByteArray& line);
    void reconnectDue();

private:
    void setupReadSource();
    void closeConnection();

    QString socketPath_;
    Clock& clock_;
    UnixSocketClient& sockets_;
    std::unique_ptr<UnixSocketConnection> connection_;
    int socketFD_ = -1;
    LineFramer framer_;
    std::unique_ptr<Timer> reconnectTimer_;
};
