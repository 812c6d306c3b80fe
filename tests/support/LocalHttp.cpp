#include "tests/support/LocalHttp.h"

#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

void serveConnections(QTcpServer& server, QObject* owner, std::function<void(QTcpSocket*)> onReadyRead,
                      std::function<void(QTcpSocket*)> onClosed, std::function<void(QTcpSocket*)> onAccepted)
{
    QObject::connect(&server, &QTcpServer::newConnection, owner, [&server, owner, onReadyRead, onClosed, onAccepted] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setParent(owner);
            if (onAccepted)
                onAccepted(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, owner, [onReadyRead, socket] { onReadyRead(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, owner, [onClosed, socket] {
                onClosed(socket);
                socket->deleteLater();
            });
        }
    });
}

std::optional<HttpRequest> takeHttpRequest(QByteArray& buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    HttpRequest request;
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
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    return request;
}

void sendHttpResponse(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& contentType,
                      const QByteArray& body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}
