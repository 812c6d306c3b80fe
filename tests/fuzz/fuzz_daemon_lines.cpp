// Feeds arbitrary bytes through the daemon's line framing and command handling;
// every reply must be one well-formed line.
#include "daemon/CommandProcessor.h"
#include "daemon/SessionTable.h"
#include "platform/SpeechOutput.h"
#include "protocol/LineFramer.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

class SilentSpeech final : public SpeechOutput {
public:
    void speak(const QString&, const QString&, const QString&) override {}
};

class NoDevices final : public OutputDevices {
public:
    void list(std::function<void(const QStringList&)> done) override { done({QStringLiteral("sink")}); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    SessionTable sessions;
    SilentSpeech speech;
    NoDevices devices;
    CommandProcessor::Services services;
    services.sessions = &sessions;
    services.speech = &speech;
    services.devices = &devices;
    services.voice = [] { return QStringLiteral("de"); };
    services.uptimeSeconds = [] { return 1.0; };
    services.pid = 1;
    CommandProcessor processor(services);
    LineFramer buffer(LineFramer::daemonLineLimit);

    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 128;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t length = std::min(chunk, size - at);
        const LineFramer::Output out = buffer.append(QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(length)));
        for (const QByteArray& line : out.lines) {
            if (line.size() > LineFramer::daemonLineLimit)
                __builtin_trap();
            processor.handleLine(line, [](const SocketMessage& reply) {
                // Every reply must read back as one message on one line.
                const QByteArray encoded = reply.encode();
                if (encoded.contains('\n') || SocketMessage::decode(encoded) != reply)
                    __builtin_trap();
            });
        }
    }
    return 0;
}
