#pragma once

#include "protocol/LineFramer.h"

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QTimer>

class CommandProcessor;
class PeerCredentials;
struct SocketMessage;
class QLocalSocket;

// The listening socket: accepts clients of the same user, greets each with its
// status, cuts their bytes into lines for the CommandProcessor and sends a
// heartbeat to everyone at a fixed interval.
class DaemonServer : public QObject {
    Q_OBJECT
public:
    DaemonServer(QString socketPath, CommandProcessor& processor, const PeerCredentials& credentials, int heartbeatMs,
                 QObject* parent = nullptr);
    ~DaemonServer() override;

    // Bytes a client may leave unread before it is dropped.
    static constexpr qint64 maxPendingPerClient = 8 * 1024 * 1024;

    // Listens at the socket path, replacing a stale socket file; false with a reason otherwise.
    bool start(QString* error);
    // Stops listening, drops the clients and removes the socket file if it is
    // still the one this server bound (a later daemon may have put its own there); safe twice.
    void stop();
    // One message to every connected client.
    void broadcast(const SocketMessage& message);

private:
    void accept();
    void read(QLocalSocket* client);
    void drop(QLocalSocket* client);
    // Writes the line, or drops a client that leaves more than maxPendingPerClient unread.
    void send(QLocalSocket* client, const QByteArray& line);
    void removeOwnSocket();

    QString socketPath_;
    CommandProcessor& processor_;
    const PeerCredentials& credentials_;
    QLocalServer server_;
    QTimer heartbeat_;
    QHash<QLocalSocket*, LineFramer> clients_;
    // The socket file as bound: device and inode.
    quint64 boundDevice_ = 0;
    quint64 boundInode_ = 0;
};
