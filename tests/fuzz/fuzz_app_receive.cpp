// Feeds arbitrary bytes, cut into chunks, to the application's end of the
// daemon socket: DaemonConnection frames them, and every line is decoded as
// the daemon client decodes it.
#include "claude/DaemonConnection.h"
#include "platform/Clock.h"
#include "platform/UnixSocketClient.h"
#include "protocol/DaemonEvent.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

class StillTimer final : public Timer {
public:
    void start(std::chrono::milliseconds, bool, std::function<void()>) override {}
    void stop() override {}
    bool isActive() const override { return false; }
};

class StillClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC); }
    std::chrono::steady_clock::time_point steadyNow() const override { return {}; }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<StillTimer>(); }
};

class NoSockets final : public UnixSocketClient {
public:
    Attempt connectTo(const QString&) override
    {
        Attempt attempt;
        attempt.failure = Failure::connect;
        return attempt;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static StillClock clock;
    static NoSockets sockets;

    DaemonConnection connection(QStringLiteral("/nonexistent/fuzz.sock"), clock, sockets);
    QObject::connect(&connection, &DaemonConnection::lineReceived, [](const QByteArray& line) {
        if (const auto message = SocketMessage::decode(line))
            DaemonEvent::decode(message->type, message->payload);
    });

    // The first byte sets the chunk size, so lines get split at every place.
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t length = std::min(chunk, size - at);
        connection.receive(QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(length)));
    }
    // Every complete line has been taken out of the buffer.
    if (connection.pending().contains('\n'))
        __builtin_trap();
    return 0;
}
