#pragma once

#include "platform/SpeechOutput.h"

#include <QList>
#include <QObject>

// Lists the PulseAudio/PipeWire sinks with `pactl list short sinks`. One
// listing runs at a time; requests made meanwhile get its answer.
class PulseSinks final : public QObject, public OutputDevices {
    Q_OBJECT
public:
    using QObject::QObject;
    void list(std::function<void(const QStringList&)> done) override;

private:
    void answer(const QStringList& names);

    QList<std::function<void(const QStringList&)>> waiting_;
};
