#pragma once

#include "wakeword/DictationRecorder.h"

// A recording controller the test drives: it publishes what the test sets and
// counts the recordings it was asked to start (it starts none by itself).
class FakeDictationRecorder final : public DictationRecorder {
public:
    bool isRecording() const override { return recording_; }
    double silenceCountdownSeconds() const override { return countdown_; }
    QString liveText() const override { return liveText_; }
    void startWakeWordRecording() override { ++wakeWordStarts; }

    void setRecording(bool recording)
    {
        recording_ = recording;
        emit isRecordingChanged();  // also repeated values, as a publisher may send them
    }
    // A start request that ended without a recording.
    void failStart() { emit startFailed(); }
    void setCountdown(double seconds)
    {
        countdown_ = seconds;
        emit silenceCountdownSecondsChanged();
    }
    void setLiveText(const QString& text)
    {
        liveText_ = text;
        emit liveTextChanged();
    }

    int wakeWordStarts = 0;

private:
    bool recording_ = false;
    double countdown_ = 0;
    QString liveText_;
};
