#pragma once

#include <QObject>
#include <QString>

class RecordingController;

// Dictation on the session bus, for a key bound in any desktop's shortcut
// settings (through parlovox-ctl) and for scripts. Each method answers with the
// state after the call: "idle", "starting", "recording" or "processing".
// Start while recording and Stop while idle change nothing.
class DictationBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parlovox.Parlovox.Dictation")

public:
    static inline const QString objectPath = QStringLiteral("/org/parlovox/Parlovox/Dictation");
    static inline const QString interfaceName = QStringLiteral("org.parlovox.Parlovox.Dictation");

    explicit DictationBusObject(RecordingController& controller, QObject* parent = nullptr);

public slots:
    // As the hot key: stops a recording, else starts one.
    Q_SCRIPTABLE QString Toggle();
    Q_SCRIPTABLE QString Start();
    Q_SCRIPTABLE QString Stop();
    Q_SCRIPTABLE QString Status();

private:
    RecordingController& controller_;
};
