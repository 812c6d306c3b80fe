#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// A local stand-in for the OpenAI Realtime service on 127.0.0.1 (any free port),
// answering like the real one: "session.created" on connect, "session.updated"
// after "session.update", and on a commit either "input_audio_buffer.committed"
// followed by the transcription delta/completed events, or the
// "input_audio_buffer_commit_empty" error under 100 ms of audio. Translation
// sessions (/v1/realtime/translations) get one transcript delta per append
// and "session.closed" after "session.close". Everything the client sends is recorded.
class FakeRealtimeServer : public QObject {
    Q_OBJECT

public:
    // What the service answers; change it per test before the client acts.
    struct Script {
        QString transcript = QStringLiteral("Hallo Welt");  // text of "completed" after a commit
        QStringList transcriptDeltas;   // deltas before "completed"; empty = the words of transcript
        QStringList translationDeltas;  // translations: one per append, in order, until used up
        QString translationDone;        // translations: "session.output_transcript.done" text on close (empty = none)
        int replyDelayMs = 0;           // delay before the answers to a commit or close
        bool answerCommit = true;       // false: the commit gets no answer at all
        bool dropOnCommit = false;      // abort the connection instead of answering a commit
        bool answerClose = true;        // false: "session.close" gets no answer at all
        bool binaryFrames = false;      // send events as binary frames instead of text
        std::optional<QJsonObject> commitError;  // an "error" event's "error" object instead of the transcript
        std::optional<QJsonObject> commitFailed;  // "...input_audio_transcription.failed" with this "error" object
    };

    // One client connection as the server saw it.
    struct Connection {
        QString path;
        QUrlQuery query;
        QMap<QByteArray, QByteArray> headers;  // names lower-case
        QList<QJsonObject> messages;           // every JSON message received, in order
        qint64 audioBytes = 0;                 // decoded PCM bytes of all appends
        std::optional<int> closeCode;          // once the client closed or went away
        bool disconnected = false;
        qint64 uncommittedBytes = 0;
        int translationIndex = 0;              // next of script.translationDeltas
    };

    explicit FakeRealtimeServer(QObject* parent = nullptr);
    ~FakeRealtimeServer() override;

    // "http://127.0.0.1:<port>", to store as the OpenAI base URL.
    QString baseUrl() const;
    // Takes over a WebSocket handshake that arrived at another server (one base URL for both fakes).
    void adoptConnection(QTcpSocket* socket);
    quint16 port() const;

    Script script;

    const QList<Connection>& connections() const { return connections_; }
    const Connection& lastConnection() const { return connections_.last(); }
    // Messages of the last connection with that "type".
    QList<QJsonObject> messages(const QString& type) const;

    // Sends an event to the current client (text frame unless script.binaryFrames).
    void sendEvent(const QJsonObject& event);
    // Sends an event to the client of connections()[index].
    void sendEventTo(qsizetype index, const QJsonObject& event);
    void sendRaw(const QByteArray& bytes, bool binary);
    void sendError(const QString& code, const QString& message, const QString& type = "invalid_request_error");
    // Ends the TCP connection without a close handshake.
    void dropConnection();
    // Closes the WebSocket from the server side.
    void closeConnection(int code = 1000, const QString& reason = QString());

    // Spins the event loop until pred holds or the timeout passes (real time).
    static bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

signals:
    void clientConnected();
    void messageReceived(const QJsonObject& message);
    void clientDisconnected();

private:
    void onNewConnection();
    void onMessage(QWebSocket* socket, const QByteArray& bytes);
    void answerCommit(QWebSocket* socket);
    void later(QWebSocket* socket, std::function<void()> action);
    void sendTo(QWebSocket* socket, QJsonObject event);
    Connection* connectionOf(QWebSocket* socket);

    std::unique_ptr<QWebSocketServer> server_;
    QList<Connection> connections_;
    QList<QPointer<QWebSocket>> sockets_;  // parallel to connections_
    int itemCounter_ = 0;
    int eventCounter_ = 0;
};
