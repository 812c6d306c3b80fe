#include "tests/support/FakeChatServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

FakeChatServer::FakeChatServer(QObject* parent)
    : QObject(parent)
{
    defaultReply_.body = chatBody(QStringLiteral("ok"));
    server_.listen(QHostAddress::LocalHost, 0);
    port_ = server_.serverPort();
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                pending_.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QString FakeChatServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

bool FakeChatServer::setRefusing(bool refusing)
{
    if (refusing) {
        server_.close();
        return true;
    }
    return server_.isListening() || server_.listen(QHostAddress::LocalHost, port_);
}

QByteArray FakeChatServer::chatBody(const QString& content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    const QJsonObject root{{"id", "chatcmpl-test"},
                           {"object", "chat.completion"},
                           {"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", message}}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool FakeChatServer::waitForRequests(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return requests_.size() >= count; }, timeoutMs);
}

void FakeChatServer::onReadyRead(QTcpSocket* socket)
{
    if (upgradeHandler_ && !pending_.contains(socket)) {
        // Look at the head without taking it: a WebSocket handshake is handed over unread.
        const QByteArray head = socket->peek(socket->bytesAvailable());
        if (!head.contains("\r\n\r\n"))
            return;
        if (head.toLower().contains("upgrade: websocket")) {
            socket->disconnect(this);
            socket->setParent(nullptr);
            upgradeHandler_(socket);
            return;
        }
    }
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();

    // Keep reading until the head and the announced body are complete.
    while (true) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);

        requests_.append(request);
        const Reply reply = queue_.isEmpty() ? defaultReply_ : queue_.dequeue();
        emit requestReceived();

        QPointer<QTcpSocket> guard(socket);
        auto send = [this, guard, reply] {
            if (guard)
                answer(guard, reply);
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, send);
        else
            send();
    }
}

void FakeChatServer::answer(QTcpSocket* socket, const Reply& reply)
{
    if (!reply.dropConnection) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        head += "Content-Type: application/json\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + reply.body);
    }
    socket->disconnectFromHost();
}
