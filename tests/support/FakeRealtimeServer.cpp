#include "tests/support/FakeRealtimeServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <stdexcept>

FakeRealtimeServer::FakeRealtimeServer(QObject* parent)
    : QObject(parent)
    , server_(std::make_unique<QWebSocketServer>(QStringLiteral("FakeRealtime"), QWebSocketServer::NonSecureMode))
{
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("FakeRealtimeServer cannot listen");
    connect(server_.get(), &QWebSocketServer::newConnection, this, &FakeRealtimeServer::onNewConnection);
}

FakeRealtimeServer::~FakeRealtimeServer()
{
    for (const auto& socket : sockets_) {
        if (socket)
            socket->disconnect(this);
    }
}

void FakeRealtimeServer::adoptConnection(QTcpSocket* socket) { server_->handleConnection(socket); }

QString FakeRealtimeServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

quint16 FakeRealtimeServer::port() const { return server_->serverPort(); }

QList<QJsonObject> FakeRealtimeServer::messages(const QString& type) const
{
    QList<QJsonObject> result;
    if (connections_.isEmpty())
        return result;
    for (const QJsonObject& message : connections_.last().messages) {
        if (message.value("type").toString() == type)
            result.append(message);
    }
    return result;
}

bool FakeRealtimeServer::waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void FakeRealtimeServer::onNewConnection()
{
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        Connection connection;
        const QNetworkRequest request = socket->request();
        connection.path = request.url().path();
        connection.query = QUrlQuery(request.url());
        for (const QByteArray& name : request.rawHeaderList())
            connection.headers.insert(name.toLower(), request.rawHeader(name));
        connections_.append(connection);
        sockets_.append(socket);

        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onMessage(socket, text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray& bytes) { onMessage(socket, bytes); });
        // Only a close handshake carries a code; a dropped connection leaves it empty.
        connect(socket, &QWebSocket::aboutToClose, this, [this, socket] {
            if (Connection* c = connectionOf(socket))
                c->closeCode = int(socket->closeCode());
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (Connection* c = connectionOf(socket))
                c->disconnected = true;
            emit clientDisconnected();
        });

        const bool translations = connection.path.endsWith(QLatin1String("/translations"));
        QJsonObject session{{"id", "sess_fake"}, {"object", "realtime.session"}};
        if (!translations)
            session.insert("type", "transcription");
        sendTo(socket, {{"type", "session.created"}, {"event_id", "event_created"}, {"session", session}});
        emit clientConnected();
    }
}

FakeRealtimeServer::Connection* FakeRealtimeServer::connectionOf(QWebSocket* socket)
{
    const auto index = sockets_.indexOf(socket);
    return index < 0 ? nullptr : &connections_[index];
}

void FakeRealtimeServer::onMessage(QWebSocket* socket, const QByteArray& bytes)
{
    Connection* connection = connectionOf(socket);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!connection || !document.isObject())
        return;
    const QJsonObject message = document.object();
    connection->messages.append(message);
    const QString type = message.value("type").toString();
    const bool translations = connection->path.endsWith(QLatin1String("/translations"));

    if (type == QLatin1String("session.update")) {
        QJsonObject session = message.value("session").toObject();
        session.insert("id", "sess_fake");
        sendTo(socket, {{"type", "session.updated"}, {"session", session}});
    } else if (type == QLatin1String("input_audio_buffer.append")
               || type == QLatin1String("session.input_audio_buffer.append")) {
        const qint64 decoded = QByteArray::fromBase64(message.value("audio").toString().toLatin1()).size();
        connection->audioBytes += decoded;
        connection->uncommittedBytes += decoded;
        if (translations && connection->translationIndex < script.translationDeltas.size()) {
            sendTo(socket, {{"type", "session.output_transcript.delta"},
                            {"delta", script.translationDeltas.at(connection->translationIndex++)}});
        }
    } else if (type == QLatin1String("input_audio_buffer.commit")) {
        answerCommit(socket);
    } else if (type == QLatin1String("session.close") && script.answerClose) {
        later(socket, [this, socket] {
            if (!script.translationDone.isEmpty())
                sendTo(socket, {{"type", "session.output_transcript.done"}, {"transcript", script.translationDone}});
            sendTo(socket, {{"type", "session.closed"}});
        });
    }
    emit messageReceived(message);
}

void FakeRealtimeServer::answerCommit(QWebSocket* socket)
{
    if (script.dropOnCommit) {
        later(socket, [socket] { socket->abort(); });
        return;
    }
    if (!script.answerCommit)
        return;
    Connection* connection = connectionOf(socket);
    const qint64 bytes = connection ? connection->uncommittedBytes : 0;
    if (connection)
        connection->uncommittedBytes = 0;
    later(socket, [this, socket, bytes] {
        if (script.commitError) {
            sendTo(socket, {{"type", "error"}, {"error", *script.commitError}});
            return;
        }
        if (bytes < 4800) {
            sendTo(socket, {{"type", "error"},
                            {"error", QJsonObject{{"type", "invalid_request_error"},
                                                  {"code", "input_audio_buffer_commit_empty"},
                                                  {"message", "Error committing input audio buffer: buffer too small. "
                                                              "Expected at least 100ms of audio, but buffer only has "
                                                              + QString::number(bytes / 48.0) + "ms of audio."},
                                                  {"param", QJsonValue::Null}}}});
            return;
        }
        if (script.commitFailed) {
            const QString item = QStringLiteral("item_%1").arg(++itemCounter_);
            sendTo(socket, {{"type", "input_audio_buffer.committed"}, {"item_id", item}, {"previous_item_id", QJsonValue::Null}});
            sendTo(socket, {{"type", "conversation.item.input_audio_transcription.failed"},
                            {"item_id", item},
                            {"content_index", 0},
                            {"error", *script.commitFailed}});
            return;
        }
        const QString previous = itemCounter_ > 0 ? QStringLiteral("item_%1").arg(itemCounter_) : QString();
        const QString item = QStringLiteral("item_%1").arg(++itemCounter_);
        sendTo(socket, {{"type", "input_audio_buffer.committed"},
                        {"item_id", item},
                        {"previous_item_id", previous.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(previous)}});
        QStringList deltas = script.transcriptDeltas;
        if (deltas.isEmpty()) {
            const QStringList words = script.transcript.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < words.size(); ++i)
                deltas.append(i == 0 ? words[i] : QLatin1Char(' ') + words[i]);
        }
        for (const QString& delta : deltas) {
            sendTo(socket, {{"type", "conversation.item.input_audio_transcription.delta"},
                            {"item_id", item},
                            {"content_index", 0},
                            {"delta", delta}});
        }
        sendTo(socket, {{"type", "conversation.item.input_audio_transcription.completed"},
                        {"item_id", item},
                        {"content_index", 0},
                        {"transcript", script.transcript},
                        {"usage", QJsonObject{{"type", "tokens"},
                                              {"input_tokens", 20},
                                              {"output_tokens", 8},
                                              {"total_tokens", 28},
                                              {"input_token_details",
                                               QJsonObject{{"text_tokens", 0}, {"audio_tokens", 20}}}}}});
    });
}

void FakeRealtimeServer::later(QWebSocket* socket, std::function<void()> action)
{
    QPointer<QWebSocket> guard(socket);
    auto run = [guard, action = std::move(action)] {
        if (guard)
            action();
    };
    if (script.replyDelayMs > 0)
        QTimer::singleShot(script.replyDelayMs, this, run);
    else
        run();
}

void FakeRealtimeServer::sendTo(QWebSocket* socket, QJsonObject event)
{
    if (!socket)
        return;
    // Every server event carries its own id, as the service's do.
    if (!event.contains("event_id"))
        event.insert("event_id", QStringLiteral("event_%1").arg(++eventCounter_));
    const QByteArray bytes = QJsonDocument(event).toJson(QJsonDocument::Compact);
    if (script.binaryFrames)
        socket->sendBinaryMessage(bytes);
    else
        socket->sendTextMessage(QString::fromUtf8(bytes));
}

void FakeRealtimeServer::sendEvent(const QJsonObject& event)
{
    if (!sockets_.isEmpty())
        sendTo(sockets_.last(), event);
}

void FakeRealtimeServer::sendEventTo(qsizetype index, const QJsonObject& event)
{
    if (index >= 0 && index < sockets_.size() && sockets_[index])
        sendTo(sockets_[index], event);
}

void FakeRealtimeServer::sendRaw(const QByteArray& bytes, bool binary)
{
    if (sockets_.isEmpty() || !sockets_.last())
        return;
    if (binary)
        sockets_.last()->sendBinaryMessage(bytes);
    else
        sockets_.last()->sendTextMessage(QString::fromUtf8(bytes));
}

void FakeRealtimeServer::sendError(const QString& code, const QString& message, const QString& type)
{
    sendEvent({{"type", "error"},
               {"error", QJsonObject{{"type", type}, {"code", code}, {"message", message}, {"param", QJsonValue::Null}}}});
}

void FakeRealtimeServer::dropConnection()
{
    if (!sockets_.isEmpty() && sockets_.last())
        sockets_.last()->abort();
}

void FakeRealtimeServer::closeConnection(int code, const QString& reason)
{
    if (!sockets_.isEmpty() && sockets_.last())
        sockets_.last()->close(QWebSocketProtocol::CloseCode(code), reason);
}
