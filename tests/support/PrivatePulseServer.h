#pragma once

#include <QProcess>
#include <QTemporaryDir>

// A throw-away PulseAudio server with a sine-wave microphone as the default
// input, reachable through $PULSE_SERVER of this process once start() succeeded.
class PrivatePulseServer {
public:
    ~PrivatePulseServer();

    // False when pulseaudio is missing or did not come up; reason() tells why.
    bool start(int sampleRate = 48000);
    QString reason() const { return reason_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString reason_;
};
