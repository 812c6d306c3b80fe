#include "app/DictationBusObject.h"

#include "dictation/RecordingController.h"
#include "platform/Log.h"

namespace {

void logRequest(const char* method)
{
    qCInfo(lcApp).noquote() << QString::fromUtf8("🔌 Dictation %1 over the session bus").arg(QLatin1String(method));
}

} // namespace

DictationBusObject::DictationBusObject(RecordingController& controller, QObject* parent)
    : QObject(parent)
    , controller_(controller)
{
}

QString DictationBusObject::Toggle()
{
    logRequest("Toggle");
    controller_.toggleRecording(RecordingTrigger::userInitiated);
    return Status();
}

QString DictationBusObject::Start()
{
    logRequest("Start");
    const DictationState state = controller_.state();
    if (state != DictationState::recording && state != DictationState::starting)
        controller_.startRecording(RecordingTrigger::userInitiated);
    return Status();
}

QString DictationBusObject::Stop()
{
    logRequest("Stop");
    if (controller_.isRecording())
        controller_.stopRecording();
    return Status();
}

QString DictationBusObject::Status() { return dictationStateName(controller_.state()); }
