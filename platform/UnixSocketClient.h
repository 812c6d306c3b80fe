#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// One connected stream socket to a local daemon.
class UnixSocketConnection {
public:
    virtual ~UnixSocketConnection() = default;  // closes the descriptor

    struct WriteResult {
        qint64 written = -1;  // what write() returned
        int error = 0;        // errno when written < 0
    };

    virtual int descriptor() const = 0;
    // One write() call with the whole buffer; a short write is not retried.
    virtual WriteResult write(const QByteArray& bytes) = 0;
    // Hands every chunk read (at most 4096 bytes) to onChunk on the calling
    // thread, in arrival order; onEnd runs once at end of stream or on a read error.
    // Either callback may destroy the connection.
    virtual void startReading(std::function<void(const QByteArray&)> onChunk, std::function<void()> onEnd) = 0;
    // Stops reading and closes the descriptor; safe to call twice.
    virtual void close() = 0;
};

// Opens connections to a Unix-domain stream socket and vets the peer.
class UnixSocketClient {
public:
    virtual ~UnixSocketClient() = default;

    enum class Failure { none, create, connect, peer };

    struct Attempt {
        Failure failure = Failure::none;
        int error = 0;         // errno of the failed step
        qint64 peerUid = -1;   // who holds the other end (Failure::peer)
        qint64 ownUid = -1;
        std::unique_ptr<UnixSocketConnection> connection;  // set when failure is none
    };

    // Connects without blocking; only a peer running as this process's user is accepted.
    virtual Attempt connectTo(const QString& path) = 0;
};
