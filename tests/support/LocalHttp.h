#pragma once

#include <QByteArray>
#include <QMap>

#include <functional>
#include <optional>

class QObject;
class QTcpServer;
class QTcpSocket;

// The HTTP/1.1 plumbing the local stand-in servers share.

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

// Hands every connection the server accepts to `onReadyRead` as data arrives; the
// socket belongs to `owner`, and when it closes `onClosed` runs before it is deleted.
// `onAccepted`, if given, sees each connection as it is accepted.
void serveConnections(QTcpServer& server, QObject* owner, std::function<void(QTcpSocket*)> onReadyRead,
                      std::function<void(QTcpSocket*)> onClosed, std::function<void(QTcpSocket*)> onAccepted = {});

// Takes the first request off `buffer` once its head and the body its
// Content-Length announces are complete; nothing (buffer untouched) before.
std::optional<HttpRequest> takeHttpRequest(QByteArray& buffer);

// Writes a complete answer that closes the connection, and closes it.
void sendHttpResponse(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& contentType,
                      const QByteArray& body);
