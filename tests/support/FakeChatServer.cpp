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
    serveConnections(
        server_, this, [this](QTcpSocket* socket) { onReadyRead(socket); },
        [this](QTcpSocket* socket) { pending_.remove(socket); }, [this](QTcpSocket*) { ++connectionsAccepted_; });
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
    while (std::optional<RecordedRequest> request = takeHttpRequest(buffer)) {
        requests_.append(*request);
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
    if (reply.dropConnection)
        socket->disconnectFromHost();
    else
        sendHttpResponse(socket, reply.status, "Scripted", "application/json", reply.body);
}
