#include "tests/support/FakeModelServer.h"
#include "tests/support/LocalHttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {

QByteArray event(const char* name, const QJsonObject& data)
{
    return QByteArray("event: ") + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

QJsonObject toolUseBlock(const FakeModelServer::Turn& turn, const QString& id, const QJsonObject& input)
{
    return {{"type", "tool_use"}, {"id", id}, {"name", turn.toolName}, {"input", input}};
}

QByteArray streamed(const FakeModelServer::Turn& turn, const QString& toolId, const QString& model)
{
    const QJsonObject usage{{"input_tokens", 10}, {"output_tokens", 1}};
    QByteArray body;
    body += event("message_start",
                  {{"type", "message_start"},
                   {"message", QJsonObject{{"id", "msg_standin"}, {"type", "message"}, {"role", "assistant"},
                                           {"model", model}, {"content", QJsonArray{}}, {"stop_reason", QJsonValue()},
                                           {"stop_sequence", QJsonValue()}, {"usage", usage}}}});
    int index = 0;
    if (!turn.text.isEmpty() || turn.toolName.isEmpty()) {
        body += event("content_block_start", {{"type", "content_block_start"}, {"index", index},
                                              {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}});
        body += event("content_block_delta", {{"type", "content_block_delta"}, {"index", index},
                                              {"delta", QJsonObject{{"type", "text_delta"}, {"text", turn.text}}}});
        body += event("content_block_stop", {{"type", "content_block_stop"}, {"index", index}});
        ++index;
    }
    if (!turn.toolName.isEmpty()) {
        // The input arrives as JSON text in pieces, as the service streams it.
        body += event("content_block_start", {{"type", "content_block_start"}, {"index", index},
                                              {"content_block", toolUseBlock(turn, toolId, {})}});
        const QByteArray input = QJsonDocument(turn.toolInput).toJson(QJsonDocument::Compact);
        const qsizetype half = input.size() / 2;
        for (const QByteArray& piece : {input.left(half), input.mid(half)}) {
            body += event("content_block_delta",
                          {{"type", "content_block_delta"}, {"index", index},
                           {"delta", QJsonObject{{"type", "input_json_delta"}, {"partial_json", QString::fromUtf8(piece)}}}});
        }
        body += event("content_block_stop", {{"type", "content_block_stop"}, {"index", index}});
    }
    const char* stopReason = turn.toolName.isEmpty() ? "end_turn" : "tool_use";
    body += event("message_delta", {{"type", "message_delta"},
                                    {"delta", QJsonObject{{"stop_reason", stopReason}, {"stop_sequence", QJsonValue()}}},
                                    {"usage", QJsonObject{{"output_tokens", 5}}}});
    body += event("message_stop", {{"type", "message_stop"}});
    return body;
}

QByteArray plainMessage(const FakeModelServer::Turn& turn, const QString& toolId, const QString& model)
{
    QJsonArray content;
    if (!turn.text.isEmpty() || turn.toolName.isEmpty())
        content.append(QJsonObject{{"type", "text"}, {"text", turn.text}});
    if (!turn.toolName.isEmpty())
        content.append(toolUseBlock(turn, toolId, turn.toolInput));
    const QJsonObject message{{"id", "msg_standin"}, {"type", "message"}, {"role", "assistant"}, {"model", model},
                              {"content", content}, {"stop_reason", turn.toolName.isEmpty() ? "end_turn" : "tool_use"},
                              {"stop_sequence", QJsonValue()},
                              {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

void send(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body)
{
    sendHttpResponse(socket, status, status == 200 ? "OK" : "Not Found", contentType, body);
}

} // namespace

FakeModelServer::FakeModelServer(QObject* parent)
    : QObject(parent)
{
    server_.listen(QHostAddress::LocalHost, 0);
    serveConnections(
        server_, this, [this](QTcpSocket* socket) { onReadyRead(socket); },
        [this](QTcpSocket* socket) { pending_.remove(socket); });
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

QList<QJsonObject> FakeModelServer::lastToolResults(const QJsonObject& request)
{
    const QJsonArray messages = request.value("messages").toArray();
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject message = messages[i].toObject();
        if (message.value("role").toString() != QLatin1String("user"))
            continue;
        QList<QJsonObject> results;
        for (const QJsonValue& block : message.value("content").toArray()) {
            if (block.toObject().value("type").toString() == QLatin1String("tool_result"))
                results.append(block.toObject());
        }
        return results;
    }
    return {};
}

QString FakeModelServer::toolResultText(const QJsonObject& block)
{
    const QJsonValue content = block.value("content");
    if (content.isString())
        return content.toString();
    QStringList texts;
    for (const QJsonValue& part : content.toArray()) {
        if (part.toObject().value("type").toString() == QLatin1String("text"))
            texts << part.toObject().value("text").toString();
    }
    return texts.join(QLatin1Char('\n'));
}

void FakeModelServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    const std::optional<HttpRequest> request = takeHttpRequest(buffer);
    if (!request)
        return;
    buffer.clear();
    respond(socket, request->method, request->path, request->body);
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
    const Turn reply = turn ? turn(request) : Turn{answer(request), {}, {}};
    const QString toolId = reply.toolName.isEmpty() ? QString() : QStringLiteral("toolu_standin_%1").arg(++toolUses_);
    const QString model = request.value("model").toString();
    if (request.value("stream").toBool())
        send(socket, 200, "text/event-stream", streamed(reply, toolId, model));
    else
        send(socket, 200, "application/json", plainMessage(reply, toolId, model));
}
