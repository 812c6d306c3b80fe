#pragma once

#include "wakeword/DictationRecorder.h"

#include <QPointer>

class RecordingController;

// The recording controller as hands-free dictation sees it (the wake word
// starts recordings through it). Holds the
// controller weakly: once it is gone nothing records and nothing starts.
class DictationRecorderAdapter final : public DictationRecorder {
    Q_OBJECT
public:
    explicit DictationRecorderAdapter(RecordingController& controller, QObject* parent = nullptr);

    bool isRecording() const override;
    double silenceCountdownSeconds() const override;
    QString liveText() const override;
    void startWakeWordRecording() override;

private:
    QPointer<RecordingController> controller_;
};
