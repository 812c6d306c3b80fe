#include "app/LinuxPlatform.h"

#include "platform/SystemClock.h"
#include "platform/linux/audio/DesktopMicrophonePermission.h"
#include "platform/linux/audio/QtAudioInput.h"
#include "platform/linux/dbus/FreedesktopNotificationService.h"
#include "platform/linux/gui/MessageBoxDialogService.h"
#include "platform/linux/gui/QtClipboardService.h"
#include "platform/linux/keyring/KeychainSecretStore.h"
#include "platform/linux/x11/X11GlobalHotkeySource.h"
#include "settings/ApiKeyStore.h"

struct LinuxPlatform::Parts {
    explicit Parts(AppSettings& settings)
        : apiKeys(settings, secrets, QStringLiteral(PARLOVOX_DEFAULT_API_KEY))
    {
        apiKeys.migrate();
    }

    SystemClock clock;
    KeychainSecretStore secrets;
    ApiKeyStore apiKeys;
    QtAudioInput audioInput;
    DesktopMicrophonePermission microphonePermission;
    QtClipboardService clipboard;
    FreedesktopNotificationService notifications;
    MessageBoxDialogService dialogs;
    X11GlobalHotkeySource hotkeys;
};

LinuxPlatform::LinuxPlatform(AppSettings& settings)
    : parts_(std::make_unique<Parts>(settings))
    , services_(std::make_unique<PlatformServices>(PlatformServices{
          parts_->clock, parts_->apiKeys, parts_->audioInput, parts_->microphonePermission, parts_->clipboard,
          parts_->notifications, parts_->dialogs, parts_->hotkeys}))
{
}

LinuxPlatform::~LinuxPlatform() = default;
