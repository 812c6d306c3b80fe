#pragma once

#include "wakeword/DictationRecorder.h"

#include <QPointer>

class MenuBarController;

// The recording controller as hands-free dictation sees it. Holds the
// controller weakly: once it is gone nothing records and nothing starts.
class MenuBarDictationRecorder final : public DictationRecorder {
    Q_OBJECT
public:
    explicit MenuBarDictationRecorder(MenuBarController& controller, QObject* parent = nullptr);

    bool isRecording() const override;
    double silenceCountdownSeconds() const override;
    QString liveText() const override;
    void startWakeWordRecording() override;

private:
    QPointer<MenuBarController> controller_;
};
