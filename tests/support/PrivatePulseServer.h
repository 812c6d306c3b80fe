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

    // Loads a module into the running server, e.g. a second source:
    // loadModule("module-sine-source source_name=high frequency=3000").
    // Its index, or -1 when pactl failed or did not answer in time.
    int loadModule(const QString& moduleAndArguments);
    // Takes the module out again: its sources disappear from the server.
    bool unloadModule(int index);

private:
    bool runPactl(const QStringList& arguments, QByteArray* output = nullptr);

    QString socket_;
    QTemporaryDir dir_;
    QProcess process_;
    QString reason_;
};
