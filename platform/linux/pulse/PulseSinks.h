#pragma once

#include "platform/SpeechOutput.h"

#include <QObject>

// Lists the PulseAudio/PipeWire sinks with `pactl list short sinks`.
class PulseSinks final : public QObject, public OutputDevices {
    Q_OBJECT
public:
    using QObject::QObject;
    void list(std::function<void(const QStringList&)> done) override;
};
