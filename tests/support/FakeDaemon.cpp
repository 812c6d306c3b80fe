#include "tests/support/FakeDaemon.h"

#include <QJsonDocument>

FakeDaemon::FakeDaemon(QString path, QObject* parent)
    : QObject(parent)
    , path_(std::move(path))
{
    QObject::connect(&server_, &QLocalServer::newConnection, this, &FakeDaemon::accept);
}

FakeDaemon::~FakeDaemon() { kill(); }

bool FakeDaemon::listen()
{
    QLocalServer::removeServer(path_);
    return server_.listen(path_);
}

void FakeDaemon::kill()
{
    server_.close();
    for (QLocalSocket* client : clients_) {
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
    clients_.clear();
    pending_.clear();
}

void FakeDaemon::sendRaw(const QByteArray& bytes)
{
    for (QLocalSocket* client : clients_) {
        client->write(bytes);
        client->flush();
    }
}

void FakeDaemon::send(const QString& type, const QByteArray& payloadJson)
{
    const QJsonObject envelope{{"type", type}, {"payload", QString::fromUtf8(payloadJson)}};
    sendRaw(QJsonDocument(envelope).toJson(QJsonDocument::Compact) + '\n');
}

QStringList FakeDaemon::commandTypes() const
{
    QStringList types;
    for (const QJsonObject& command : commands)
        types.append(command.value("type").toString());
    return types;
}

void FakeDaemon::accept()
{
    while (QLocalSocket* client = server_.nextPendingConnection()) {
        clients_.append(client);
        QObject::connect(client, &QLocalSocket::readyRead, this, [this, client] { read(client); });
        QObject::connect(client, &QLocalSocket::disconnected, this, [this, client] {
            clients_.removeAll(client);
            pending_.remove(client);
            client->deleteLater();
        });
    }
}

void FakeDaemon::read(QLocalSocket* client)
{
    QByteArray& buffer = pending_[client];
    buffer.append(client->readAll());
    for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        rawLines.append(line);
        const QJsonObject envelope = QJsonDocument::fromJson(line).object();
        if (envelope.value("type") == QLatin1String("command"))
            commands.append(QJsonDocument::fromJson(envelope.value("payload").toString().toUtf8()).object());
    }
}
