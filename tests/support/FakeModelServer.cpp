#include "tests/support/FakeModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {

QByteArray event(const char* name, const QJsonObject& data)
{
    return QByteArray("event: ") + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

QByteArray streamedText(const QString& text, const QString& model)
{
    const QJsonObject usage{{"input_tokens", 10}, {"output_tokens", 1}};
    QByteArray body;
    body += event("message_start",
                  {{"type", "message_start"},
                   {"message", QJsonObject{{"id", "msg_standin"}, {"type", "message"}, {"role", "assistant"},
                                           {"model", model}, {"content", QJsonArray{}}, {"stop_reason", QJsonValue()},
                                           {"stop_sequence", QJsonValue()}, {"usage", usage}}}});
    body += event("content_block_start", {{"type", "content_block_start"}, {"index", 0},
                                          {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}});
    body += event("content_block_delta", {{"type", "content_block_delta"}, {"index", 0},
                                          {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}});
    body += event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}});
    body += event("message_delta", {{"type", "message_delta"},
                                    {"delta", QJsonObject{{"stop_reason", "end_turn"}, {"stop_sequence", QJsonValue()}}},
                                    {"usage", QJsonObject{{"output_tokens", 5}}}});
    body += event("message_stop", {{"type", "message_stop"}});
    return body;
}

QByteArray plainMessage(const QString& text, const QString& model)
{
    const QJsonObject message{{"id", "msg_standin"}, {"type", "message"}, {"role", "assistant"}, {"model", model},
                              {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                              {"stop_reason", "end_turn"}, {"stop_sequence", QJsonValue()},
                              {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

void send(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

} // namespace

FakeModelServer::FakeModelServer(QObject* parent)
    : QObject(parent)
{
    server_.listen(QHostAddress::LocalHost, 0);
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

QString FakeModelServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

QString FakeModelServer::lastUserText(const QJsonObject& request)
{
    const QJsonArray messages = request.value("messages").toArray();
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject message = messages[i].toObject();
        if (message.value("role").toString() != QLatin1String("user"))
            continue;
        const QJsonValue content = message.value("content");
        if (content.isString())
            return content.toString();
        QStringList texts;
        for (const QJsonValue& block : content.toArray()) {
            if (block.toObject().value("type").toString() == QLatin1String("text"))
                texts << block.toObject().value("text").toString();
        }
        return texts.join(QLatin1Char('\n'));
    }
    return {};
}

void FakeModelServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "content-length")
            length = lines[i].mid(colon + 1).trimmed().toLongLong();
    }
    if (buffer.size() < headEnd + 4 + length)
        return;
    const QByteArray body = buffer.mid(headEnd + 4, length);
    buffer.clear();
    respond(socket, requestLine.value(0), requestLine.value(1), body);
}

void FakeModelServer::respond(QTcpSocket* socket, const QByteArray& method, const QByteArray& path,
                              const QByteArray& body)
{
    const QByteArray route = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    if (method == "POST" && route == "/v1/messages/count_tokens") {
        send(socket, 200, "application/json", R"({"input_tokens":10})");
        return;
    }
    if (method != "POST" || route != "/v1/messages") {
        send(socket, 404, "application/json", R"({"type":"error","error":{"type":"not_found_error","message":"no"}})");
        return;
    }
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    messageRequests_.append(request);
    const QString text = answer(request);
    const QString model = request.value("model").toString();
    if (request.value("stream").toBool())
        send(socket, 200, "text/event-stream", streamedText(text, model));
    else
        send(socket, 200, "application/json", plainMessage(text, model));
}
