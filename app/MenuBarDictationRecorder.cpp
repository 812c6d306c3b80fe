#include "app/MenuBarDictationRecorder.h"

#include "dictation/MenuBarController.h"

MenuBarDictationRecorder::MenuBarDictationRecorder(MenuBarController& controller, QObject* parent)
    : DictationRecorder(parent)
    , controller_(&controller)
{
    connect(&controller, &MenuBarController::isRecordingChanged, this, &DictationRecorder::isRecordingChanged);
    connect(&controller, &MenuBarController::silenceCountdownSecondsChanged, this,
            &DictationRecorder::silenceCountdownSecondsChanged);
    connect(&controller, &MenuBarController::liveTextChanged, this, &DictationRecorder::liveTextChanged);
    connect(&controller, &MenuBarController::startFailed, this, [this] { emit startFailed(); });
}

bool MenuBarDictationRecorder::isRecording() const { return controller_ && controller_->isRecording(); }

double MenuBarDictationRecorder::silenceCountdownSeconds() const
{
    return controller_ ? controller_->silenceCountdownSeconds() : 0.0;
}

QString MenuBarDictationRecorder::liveText() const { return controller_ ? controller_->liveText() : QString(); }

void MenuBarDictationRecorder::startWakeWordRecording()
{
    if (controller_)
        controller_->startRecording(RecordingTrigger::wakeWord);
}
