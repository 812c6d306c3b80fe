#pragma once

#include "dictation/MicrophoneChoice.h"
#include "dictation/RecordingController.h"
#include "dictation/TranscriptDelivery.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeChatServer.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/FakeMicrophonePermission.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/FakeStatusIcon.h"
#include "tests/support/TempSettings.h"

#include <QTcpSocket>

#include <memory>

// A recording controller over fakes, with both OpenAI fakes behind one base
// URL as with the real host. Header-only: its users link the dictation library.
struct DictationRig {
    DictationRig()
    {
        chat.setUpgradeHandler([this](QTcpSocket* socket) { realtime.adoptConnection(socket); });
        // The rig's microphone plays levels, not speech: every recording is sent unless a test asks otherwise.
        temp.seed({{"openAIBaseURL", chat.baseUrl()}, {"selectedLanguage", "de"}, {"skipSilentRecordings", false}});
        settings = temp.load();
    }

    RecordingController& make(AudioInput* input = nullptr)
    {
        const DictationServices services{clock, input ? *input : audio, permission, clipboard, notifications, dialogs,
                                         [this] { return apiKey; }, pasteKeys, windows};
        controller = std::make_unique<RecordingController>(*settings, services, DictationParts::create(*settings, services));
        controller->setStatusIcon(&icon);
        return *controller;
    }

    FakeRealtimeServer realtime;
    FakeChatServer chat;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings;
    FakeClock clock;
    FakeAudioInput audio;
    FakeMicrophonePermission permission;
    FakeClipboard clipboard;
    FakeNotificationService notifications;
    FakeDialogService dialogs;
    FakeStatusIcon icon;
    QString apiKey = QStringLiteral("sk-test");
    // Set before make() to paste into the focused window.
    ShortcutSender* pasteKeys = nullptr;
    WindowSystem* windows = nullptr;
    std::unique_ptr<RecordingController> controller;
};
