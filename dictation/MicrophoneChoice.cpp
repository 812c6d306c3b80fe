#include "dictation/MicrophoneChoice.h"

#include "common/ChangeNotify.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"

#include <algorithm>

namespace {

const QString kSelectedMicrophoneKey = QStringLiteral("selectedMicrophoneID");

} // namespace

MicrophoneChoice::MicrophoneChoice(AppSettings& settings, AudioInput& audioInput, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , audioInput_(audioInput)
{
    loadDefault();
    refresh();
    loadSaved();
}

void MicrophoneChoice::loadDefault()
{
    const QList<AudioDeviceInfo> devices = audioInput_.devices();
    const auto it = std::find_if(devices.begin(), devices.end(), [](const AudioDeviceInfo& d) { return d.isDefault; });
    if (it == devices.end())
        return;
    choose(*it);
    qCInfo(lcDictation).noquote() << QStringLiteral("🎤 Default microphone: ") + it->name;
}

void MicrophoneChoice::refresh()
{
    available_ = audioInput_.devices();
    emit availableChanged();
    qCInfo(lcDictation).noquote() << QStringLiteral("🎤 Found %1 audio input device(s)").arg(available_.size());
    if (!selected_) {
        for (const AudioDeviceInfo& device : available_) {
            if (device.isDefault) {
                selected_ = device;
                emit selectedChanged();
            }
        }
    }
}

void MicrophoneChoice::loadSaved()
{
    const QString savedId = settings_.value(kSelectedMicrophoneKey).toString();
    if (savedId.isEmpty())
        return;
    for (const AudioDeviceInfo& device : available_) {
        if (device.id == savedId) {
            choose(device);
            qCInfo(lcDictation).noquote() << QStringLiteral("✅ Loaded saved microphone: ") + device.name;
            return;
        }
    }
}

void MicrophoneChoice::select(const AudioDeviceInfo& device)
{
    if (locked_) {
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ Cannot change microphone while recording");
        return;
    }
    choose(device);
    settings_.write(kSelectedMicrophoneKey, device.id);
    qCInfo(lcDictation).noquote() << QStringLiteral("✅ Selected microphone: ") + device.name + QStringLiteral(" (ID: ") + device.id
              + QStringLiteral(")");
}

void MicrophoneChoice::choose(const AudioDeviceInfo& device)
{
    selected_ = device;
    emit selectedChanged();
    changeAndNotify(this, name_, device.name, &MicrophoneChoice::nameChanged);
}

QString MicrophoneChoice::recordingDeviceId() const
{
    const QString chosen = settings_.value(kSelectedMicrophoneKey).toString();
    if (chosen.isEmpty() || audioInput_.inputFormat(chosen))
        return chosen;
    QString name = chosen;
    for (const AudioDeviceInfo& device : audioInput_.devices()) {
        if (device.id == chosen)
            name = device.name;
    }
    qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ Selected microphone \"") + name
              + QStringLiteral("\" is not available — recording from the default input");
    return QString();
}
