// Feeds arbitrary bytes, cut into chunks, to ClaudeSessionManager::processReceivedData.
#include "claude/ClaudeSessionManager.h"
#include "platform/Clock.h"
#include "platform/ProcessRunner.h"
#include "platform/TerminalAutomation.h"
#include "platform/UnixSocketClient.h"
#include "settings/AppSettings.h"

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

class NoProcesses final : public ProcessRunner {
public:
    Launch start(const QString&, const QStringList&) override { return {nullptr, QStringLiteral("off")}; }
    Result run(const QString&, const QStringList&) override { return {}; }
    bool sendSignal(qint64, int) override { return false; }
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

class NoTerminal final : public TerminalAutomation {
public:
    void startSession(const QString&, const QString&, const QStringList&, const QString&, Callback) override {}
    void typeLine(const std::optional<QString>&, const QString&, Callback) override {}
    void readContents(const std::optional<QString>&, Callback) override {}
    void foregroundProgram(const std::optional<QString>&, Callback) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static StillClock clock;
    static NoProcesses processes;
    static NoSockets sockets;
    static NoTerminal terminal;
    static AppSettings settings(std::make_unique<QSettings>(QStringLiteral("/nonexistent/fuzz.conf"), QSettings::IniFormat));

    ClaudeServices environment;
    environment.paths.socketPath = QStringLiteral("/nonexistent/fuzz.sock");
    environment.paths.dataDirectory = QStringLiteral("/nonexistent");
    environment.clock = &clock;
    environment.processes = &processes;
    environment.sockets = &sockets;
    environment.settings = &settings;
    environment.terminal = &terminal;
    ClaudeSessionManager manager(environment);

    // The first byte sets the chunk size, so lines get split at every place.
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t length = std::min(chunk, size - at);
        manager.processReceivedData(QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(length)));
    }
    // Every complete line has been taken out of the buffer.
    if (manager.buffer().contains('\n'))
        __builtin_trap();
    return 0;
}
