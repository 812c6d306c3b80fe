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

    // Listens at the socket path, replacing a stale socket file; false with a reason otherwise.
    bool start(QString* error);
    // Stops listening, drops the clients and removes the socket file; safe twice.
    void stop();
    // One message to every connected client.
    void broadcast(const SocketMessage& message);

private:
    void accept();
    void read(QLocalSocket* client);
    void drop(QLocalSocket* client);
    static void send(QLocalSocket* client, const SocketMessage& message);

    QString socketPath_;
    CommandProcessor& processor_;
    const PeerCredentials& credentials_;
    QLocalServer server_;
    QTimer heartbeat_;
    QHash<QLocalSocket*, LineFramer> clients_;
};
