#pragma once

#include "platform/AudioInput.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class AppSettings;

// The microphone to dictate with, kept under "selectedMicrophoneID": the devices
// on offer, the chosen one and its name for the window. The default device
// stands in while nothing is chosen. Main thread only.
class MicrophoneChoice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)

public:
    MicrophoneChoice(AppSettings& settings, AudioInput& audioInput, QObject* parent = nullptr);

    QString name() const { return name_; }
    QList<AudioDeviceInfo> available() const { return available_; }
    std::optional<AudioDeviceInfo> selected() const { return selected_; }

    // Chooses and stores a device, unless a recording holds the choice.
    void select(const AudioDeviceInfo& device);
    // Set while a recording runs: the device cannot change under it.
    void setLocked(bool locked) { locked_ = locked; }

    // The device to record from: the stored choice, or the default input
    // (empty id) when that device is gone.
    QString recordingDeviceId() const;

signals:
    void nameChanged();
    void availableChanged();
    void selectedChanged();

private:
    void loadDefault();
    void refresh();
    void loadSaved();
    void choose(const AudioDeviceInfo& device);

    AppSettings& settings_;
    AudioInput& audioInput_;
    QString name_ = QStringLiteral("Default Microphone");
    QList<AudioDeviceInfo> available_;
    std::optional<AudioDeviceInfo> selected_;
    bool locked_ = false;
};
