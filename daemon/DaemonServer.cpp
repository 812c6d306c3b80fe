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
#include <sys/stat.h>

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
        broadcast({MessageType::heartbeat, QString::fromUtf8(compactJson(processor_.status().toJson()))});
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
            const auto peer = credentials_.uidOf(probe.socketDescriptor());
            if (peer && *peer != credentials_.ownUid())
                *error = QStringLiteral("a process of uid %1 is listening on %2").arg(*peer).arg(socketPath_);
            else
                *error = QStringLiteral("another daemon is already listening on ") + socketPath_;
            return false;
        }
        QFile stale(socketPath_);
        if (!stale.remove()) {
            *error = QStringLiteral("cannot remove the stale socket %1: %2").arg(socketPath_, stale.errorString());
            return false;
        }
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
    // The rename keeps the inode: how stop() knows the file at the path is still this one.
    struct stat bound {};
    if (::lstat(QFile::encodeName(staging).constData(), &bound) != 0) {
        *error = QStringLiteral("cannot inspect the new socket: ") + QString::fromLocal8Bit(std::strerror(errno));
        server_.close();
        return false;
    }
    boundDevice_ = bound.st_dev;
    boundInode_ = bound.st_ino;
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
        removeOwnSocket();
    }
}

void DaemonServer::removeOwnSocket()
{
    const QByteArray path = QFile::encodeName(socketPath_);
    struct stat now {};
    if (::lstat(path.constData(), &now) != 0)
        return;
    if (static_cast<quint64>(now.st_dev) != boundDevice_ || static_cast<quint64>(now.st_ino) != boundInode_) {
        qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] The socket file %1 is no longer this daemon's; left in place").arg(socketPath_);
        return;
    }
    if (::unlink(path.constData()) != 0)
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Could not remove the socket file %1: %2")
                                             .arg(socketPath_, QString::fromLocal8Bit(std::strerror(errno)));
}

void DaemonServer::broadcast(const SocketMessage& message)
{
    const QByteArray line = message.line();
    for (QLocalSocket* client : clients_.keys())
        send(client, line);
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
        send(client, SocketMessage{MessageType::daemonStatus, QString::fromUtf8(compactJson(processor_.status().toJson()))}.line());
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
    QPointer<DaemonServer> self(this);
    for (const QByteArray& line : out.lines) {
        // Answers may come after the client or the server is gone (device lists take a while).
        processor_.handleLine(line, [self, guard](const SocketMessage& message) {
            if (self && guard && guard->state() == QLocalSocket::ConnectedState)
                self->send(guard, message.line());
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

void DaemonServer::send(QLocalSocket* client, const QByteArray& line)
{
    if (!clients_.contains(client))
        return;
    client->write(line);
    // Hands what the kernel takes now to the client; the rest waits in our memory.
    client->flush();
    if (client->bytesToWrite() > maxPendingPerClient) {
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Dropped a client that does not read (%1 bytes unread)").arg(client->bytesToWrite());
        drop(client);
    }
}
