#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Where spoken sentences go; the daemon queues them in order.
class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    // device: a sink name, or "default" for the default sink.
    virtual void speak(const QString& text, const QString& voice, const QString& device) = 0;
};

// The audio output devices (PulseAudio/PipeWire sinks) by name.
class OutputDevices {
public:
    virtual ~OutputDevices() = default;
    // done runs later on the daemon's thread; an empty list when none can be listed.
    virtual void list(std::function<void(const QStringList&)> done) = 0;
};
