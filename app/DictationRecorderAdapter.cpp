#include "app/DictationRecorderAdapter.h"

#include "dictation/RecordingController.h"

DictationRecorderAdapter::DictationRecorderAdapter(RecordingController& controller, QObject* parent)
    : DictationRecorder(parent)
    , controller_(&controller)
{
    connect(&controller, &RecordingController::isRecordingChanged, this, &DictationRecorder::isRecordingChanged);
    connect(&controller, &RecordingController::silenceCountdownSecondsChanged, this,
            &DictationRecorder::silenceCountdownSecondsChanged);
    connect(&controller, &RecordingController::liveTextChanged, this, &DictationRecorder::liveTextChanged);
    connect(&controller, &RecordingController::startFailed, this, [this] { emit startFailed(); });
}

bool DictationRecorderAdapter::isRecording() const { return controller_ && controller_->isRecording(); }

double DictationRecorderAdapter::silenceCountdownSeconds() const
{
    return controller_ ? controller_->silenceCountdownSeconds() : 0.0;
}

QString DictationRecorderAdapter::liveText() const { return controller_ ? controller_->liveText() : QString(); }

void DictationRecorderAdapter::startWakeWordRecording()
{
    if (controller_)
        controller_->startRecording(RecordingTrigger::wakeWord);
}
