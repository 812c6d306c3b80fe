#include "daemon/DaemonServer.h"

#include "daemon/CommandProcessor.h"
#include "platform/PeerCredentials.h"
#include "protocol/DaemonRecords.h"
#include "protocol/MessageNames.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <cstring>

DaemonServer::DaemonServer(QString socketPath, CommandProcessor& processor, const PeerCredentials& credentials,
                           int heartbeatMs, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
    , processor_(processor)
    , credentials_(credentials)
{
    connect(&server_, &QLocalServer::newConnection, this, &DaemonServer::accept);
    heartbeat_.setInterval(heartbeatMs);
    connect(&heartbeat_, &QTimer::timeout, this, [this] {
        const SocketMessage heartbeat{MessageType::heartbeat, QString::fromUtf8(compactJson(processor_.status().toJson()))};
        for (QLocalSocket* client : clients_.keys())
            send(client, heartbeat);
    });
}

DaemonServer::~DaemonServer() { stop(); }

bool DaemonServer::start(QString* error)
{
    const QFileInfo existing(socketPath_);
    if (existing.exists() || existing.isSymLink()) {
        // A socket someone still answers on belongs to a running daemon: leave it alone.
        QLocalSocket probe;
        probe.connectToServer(socketPath_);
        if (probe.waitForConnected(500)) {
            *error = QStringLiteral("another daemon is already listening on ") + socketPath_;
            return false;
        }
        QFile::remove(socketPath_);
        qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Removed stale socket ") + socketPath_;
    }
    // The socket appears under its real name only once it listens and is private,
    // so no client ever finds it half set up.
    const QString staging = socketPath_ + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(staging);
    if (!server_.listen(staging)) {
        *error = server_.errorString();
        return false;
    }
    QFile::setPermissions(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(socketPath_).constData()) != 0) {
        *error = QStringLiteral("cannot move the socket into place: ") + QString::fromLocal8Bit(std::strerror(errno));
        server_.close();
        return false;
    }
    heartbeat_.start();
    return true;
}

void DaemonServer::stop()
{
    heartbeat_.stop();
    for (QLocalSocket* client : clients_.keys())
        drop(client);
    if (server_.isListening()) {
        server_.close();
        QFile::remove(socketPath_);
    }
}

void DaemonServer::broadcast(const SocketMessage& message)
{
    const QByteArray line = message.line();
    for (QLocalSocket* client : clients_.keys())
        client->write(line);
}

void DaemonServer::accept()
{
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        const auto peer = credentials_.uidOf(client->socketDescriptor());
        if (peer != credentials_.ownUid()) {
            qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Refused a client running as uid %1 (daemon runs as uid %2)")
                          .arg(peer.value_or(-1))
                          .arg(credentials_.ownUid());
            client->abort();
            client->deleteLater();
            continue;
        }
        clients_.insert(client, LineFramer(LineFramer::daemonLineLimit));
        qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Client connected (%1 now)").arg(clients_.size());
        connect(client, &QLocalSocket::readyRead, this, [this, client] { read(client); });
        connect(client, &QLocalSocket::disconnected, this, [this, client] {
            read(client);  // what arrived together with the end of stream
            drop(client);
        });
        send(client, {MessageType::daemonStatus, QString::fromUtf8(compactJson(processor_.status().toJson()))});
    }
}

void DaemonServer::read(QLocalSocket* client)
{
    auto found = clients_.find(client);
    if (found == clients_.end())
        return;
    const LineFramer::Output out = found->append(client->readAll());
    for (int i = 0; i < out.dropped; ++i)
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Dropped a line longer than %1 bytes").arg(LineFramer::daemonLineLimit);
    QPointer<QLocalSocket> guard(client);
    for (const QByteArray& line : out.lines) {
        processor_.handleLine(line, [guard](const SocketMessage& message) {
            if (guard && guard->state() == QLocalSocket::ConnectedState)
                send(guard, message);
        });
        if (!guard || !clients_.contains(client))
            return;
    }
}

void DaemonServer::drop(QLocalSocket* client)
{
    auto found = clients_.find(client);
    if (found == clients_.end())
        return;
    if (found->pendingSize() > 0)
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Client left in the middle of a line; %1 bytes dropped").arg(found->pendingSize());
    clients_.erase(found);
    client->disconnect(this);
    client->abort();
    client->deleteLater();
    qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Client disconnected (%1 left)").arg(clients_.size());
}

void DaemonServer::send(QLocalSocket* client, const SocketMessage& message)
{
    client->write(message.line());
}
