#pragma once

#include "protocol/DaemonRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class OutputDevices;
class SessionSupervisor;
class SessionTable;
class SpeechOutput;

// Answers one command line of a client. Malformed input is logged and skipped;
// it never ends the daemon.
class CommandProcessor {
public:
    static constexpr const char* version = "2.0.0";

    struct Services {
        const SessionTable* sessions = nullptr;
        SessionSupervisor* supervisor = nullptr;  // starts, feeds and stops sessions
        SpeechOutput* speech = nullptr;
        OutputDevices* devices = nullptr;
        std::function<QString()> voice;          // espeak-ng voice for "speak"
        std::function<double()> uptimeSeconds;
        qint64 pid = 0;
    };
    // One message to the client that sent the line; may be called after
    // handleLine returned (device lists arrive later).
    using Reply = std::function<void(const SocketMessage& message)>;

    explicit CommandProcessor(Services services);

    void handleLine(const QByteArray& line, const Reply& reply);
    DaemonStatusInfo status() const;
    bool ttsEnabled() const { return speech_->enabled; }
    QString ttsDevice() const { return speech_->device; }

private:
    void dispatch(const QString& command, const QJsonObject& parameters, const Reply& reply);

    struct SpeechState {
        bool enabled = false;
        QString device = QStringLiteral("default");
    };

    Services services_;
    // Shared with device-list answers still under way, which may outlive the processor.
    std::shared_ptr<SpeechState> speech_ = std::make_shared<SpeechState>();
};
