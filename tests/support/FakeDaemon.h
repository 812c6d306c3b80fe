#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QHash>
#include <QObject>
#include <QString>

// The daemon's end of the socket protocol: listens on a path, records every
// command it receives (decoded payloads, in order) and sends what a test scripts.
class FakeDaemon : public QObject {
public:
    explicit FakeDaemon(QString path, QObject* parent = nullptr);
    ~FakeDaemon() override;

    bool listen();
    // Stops listening and drops every client, as a killed daemon would.
    void kill();

    // Raw bytes to every client.
    void sendRaw(const QByteArray& bytes);
    // One envelope line whose payload is the given JSON text.
    void send(const QString& type, const QByteArray& payloadJson);

    int clientCount() const { return static_cast<int>(clients_.size()); }
    QList<QJsonObject> commands;  // the decoded command payloads
    QStringList commandTypes() const;
    QList<QByteArray> rawLines;   // every line as received

private:
    void accept();
    void read(QLocalSocket* client);

    QString path_;
    QLocalServer server_;
    QList<QLocalSocket*> clients_;
    QHash<QLocalSocket*, QByteArray> pending_;
};
