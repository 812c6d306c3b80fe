#pragma once

#include <QObject>
#include <QString>

// What hands-free dictation needs of the recording controller: a way to start
// a recording for the wake phrase, word of a start that failed, and the three
// facts it publishes. The application adapts its recording controller to this;
// tests fake it.
// Main thread only.
class DictationRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isRecording() const = 0;
    virtual double silenceCountdownSeconds() const = 0;
    virtual QString liveText() const = 0;
    // Starts a recording with the wake-word trigger; the recording controller
    // may refuse (one already runs) or fail to start it (startFailed), and ends
    // it itself on silence.
    virtual void startWakeWordRecording() = 0;

signals:
    void isRecordingChanged();
    // A start request ended without a recording; isRecording did not change.
    void startFailed();
    void silenceCountdownSecondsChanged();
    void liveTextChanged();
};
