#pragma once

#include "tests/support/LocalHttp.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A minimal HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that
// answers every request with a scripted reply and records what it received.
class FakeChatServer : public QObject {
    Q_OBJECT

public:
    struct Reply {
        int status = 200;
        QByteArray body;
        int delayMs = 0;             // wait before answering
        bool dropConnection = false; // close without any answer
    };

    using RecordedRequest = HttpRequest;

    explicit FakeChatServer(QObject* parent = nullptr);

    // "http://127.0.0.1:<port>", the value for "openAIBaseURL".
    QString baseUrl() const;

    // Replies are used in order; after the last one, the default reply answers.
    void enqueue(const Reply& reply) { queue_.enqueue(reply); }
    void setDefaultReply(const Reply& reply) { defaultReply_ = reply; }

    // WebSocket handshakes go to handler instead (e.g. FakeRealtimeServer::adoptConnection),
    // so one base URL serves both OpenAI endpoints.
    void setUpgradeHandler(std::function<void(QTcpSocket*)> handler) { upgradeHandler_ = std::move(handler); }

    // While refusing, nothing listens on the port: connections are refused. Then the same port again.
    bool setRefusing(bool refusing);

    // A chat completions answer whose first choice holds content.
    static QByteArray chatBody(const QString& content);

    const QList<RecordedRequest>& requests() const { return requests_; }
    // Every TCP connection accepted, whatever came over it (WebSocket handshakes too).
    int connectionsAccepted() const { return connectionsAccepted_; }
    // Waits (running the event loop) until count requests arrived.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived();

private:
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply);

    QTcpServer server_;
    quint16 port_ = 0;
    QQueue<Reply> queue_;
    Reply defaultReply_;
    QList<RecordedRequest> requests_;
    QMap<QTcpSocket*, QByteArray> pending_;
    std::function<void(QTcpSocket*)> upgradeHandler_;
    int connectionsAccepted_ = 0;
};
