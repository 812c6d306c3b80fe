#include "app/LinuxPlatform.h"

#include "platform/linux/time/SystemClock.h"
#include "platform/linux/audio/DesktopMicrophonePermission.h"
#include "platform/linux/audio/QtAudioInput.h"
#include "platform/linux/audio/WavFile.h"
#include "platform/linux/audio/WavFileAudioInput.h"
#include "platform/linux/dbus/FreedesktopNotificationService.h"
#include "platform/linux/dbus/FreedesktopScreenLockSource.h"
#include "platform/linux/gio/GioApplicationLauncher.h"
#include "platform/linux/gui/MessageBoxDialogService.h"
#include "platform/linux/gui/QtScreenSource.h"
#include "platform/linux/gui/QtClipboardService.h"
#include "platform/linux/keyring/KeychainSecretStore.h"
#include "platform/linux/portal/PortalGlobalHotkeySource.h"
#include "platform/linux/portal/PortalShortcutSender.h"
#include "platform/linux/proc/ProcProcessTable.h"
#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/socket/LinuxUnixSocketClient.h"
#include "platform/linux/sphinx/SphinxRecognizerFactory.h"
#include "platform/linux/sphinx/SpokenInputRecognizerFactory.h"
#include "platform/linux/tmux/TmuxTerminalAutomation.h"
#include "platform/linux/wayland/WaylandClipboardService.h"
#include "platform/linux/x11/X11AllDesktops.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11GlobalHotkeySource.h"
#include "platform/linux/x11/X11IdleTimeSource.h"
#include "platform/linux/x11/X11KeystrokeSender.h"
#include "platform/linux/x11/X11WindowSystem.h"
#include "dictation/RealtimeSpeechRecognizer.h"
#include "settings/ApiKeyStore.h"
#include "settings/AppSettings.h"

#include <QDBusConnection>
#include <QGuiApplication>

// Declared in the order they may depend on each other; destroyed in reverse.
struct LinuxPlatform::Parts {
    explicit Parts(AppSettings& settings)
        : apiKeys(settings, secrets, QStringLiteral(PARLOVOX_DEFAULT_API_KEY))
        , x11Hotkeys(x11)
        // On the device where a model is installed, else through the Realtime transcription service.
        , spokenInput(SphinxRecognizerFactory::defaultPaths(), [this, &settings](const QString& locale) {
            return std::make_unique<RealtimeSpeechRecognizer>(locale, settings, [this] { return apiKeys.resolve(); },
                                                              clock);
        })
        , idleTime(x11.display())
    {
        apiKeys.migrate();
        // A Wayland desktop binds global shortcuts itself; X11 key grabs would see only XWayland windows.
        if (isWaylandSession())
            portalHotkeys = std::make_unique<PortalGlobalHotkeySource>(QDBusConnection::sessionBus(), clock);
        // Window control needs the X display and Qt's screens.
        if (x11.isOpen() && qGuiApp) {
            windowSystem = std::make_unique<X11WindowSystem>(x11.display());
            keystrokes = std::make_unique<X11KeystrokeSender>(x11.display(), clock);
        }
        // XTest reaches only XWayland windows; the portal's keyboard reaches the focused one.
        if (isWaylandSession()) {
            const QString tokenKey = QStringLiteral("remoteDesktopRestoreToken");
            portalKeys = std::make_unique<PortalShortcutSender>(
                QDBusConnection::sessionBus(), clock,
                PortalShortcutSender::TokenStore{[&settings, tokenKey] { return settings.value(tokenKey).toString(); },
                                                 [&settings, tokenKey](const QString& token) { settings.write(tokenKey, token); }});
        }
    }

    SystemClock clock;
    KeychainSecretStore secrets;
    ApiKeyStore apiKeys;
    X11Connection x11;
    X11GlobalHotkeySource x11Hotkeys;
    std::unique_ptr<PortalGlobalHotkeySource> portalHotkeys;
    GlobalHotkeySource& hotkeys() { return portalHotkeys ? static_cast<GlobalHotkeySource&>(*portalHotkeys) : x11Hotkeys; }
    QtAudioInput audioInput;
    DesktopMicrophonePermission microphonePermission;
    // Without the focus only wl-copy reaches native Wayland programs' clipboard;
    // it needs the compositor's socket.
    std::unique_ptr<ClipboardService> clipboard = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        ? std::unique_ptr<ClipboardService>(std::make_unique<WaylandClipboardService>(clock))
        : std::make_unique<QtClipboardService>();
    FreedesktopNotificationService notifications;
    MessageBoxDialogService dialogs;
    QtProcessRunner processes;
    LinuxUnixSocketClient sockets;
    // The user's default tmux server, shown in the first terminal emulator found.
    TmuxTerminalAutomation terminal{processes, TmuxTerminalAutomation::Options{}};
    SphinxRecognizerFactory recognizers;
    SpokenInputRecognizerFactory spokenInput;
    FreedesktopScreenLockSource screenLock;
    X11IdleTimeSource idleTime;
    QtScreenSource screens;
    GioApplicationLauncher applicationLauncher;
    ProcProcessTable processTable;
    std::unique_ptr<X11WindowSystem> windowSystem;
    std::unique_ptr<X11KeystrokeSender> keystrokes;
    std::unique_ptr<PortalShortcutSender> portalKeys;
    ShortcutSender* pasteKeys() { return portalKeys ? static_cast<ShortcutSender*>(portalKeys.get()) : keystrokes.get(); }
};

QString LinuxPlatform::waylandWorkspaceLimit()
{
    return QStringLiteral("On Wayland only XWayland windows can be saved and restored; the windows of Wayland programs are "
                          "out of reach.");
}

bool LinuxPlatform::isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

bool LinuxPlatform::preferXWayland()
{
    if (!isWaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

LinuxPlatform::LinuxPlatform(AppSettings& settings)
    : settings_(settings)
    , parts_(std::make_unique<Parts>(settings))
{
}

LinuxPlatform::~LinuxPlatform() = default;

AppServices LinuxPlatform::services()
{
    Parts& p = *parts_;
    ClaudeServices claude;
    claude.clock = &p.clock;
    claude.processes = &p.processes;
    claude.sockets = &p.sockets;
    claude.settings = &settings_;
    claude.terminal = &p.terminal;
    claude.spokenInput = &p.spokenInput;
    claude.createAudioInput = [] { return std::make_unique<QtAudioInput>(); };
    std::optional<WorkspaceServices> workspaces;
    if (p.windowSystem) {
        workspaces.emplace(WorkspaceServices{*p.windowSystem, p.screens, p.applicationLauncher, p.processTable,
                                             *p.keystrokes, p.clock, &p.dialogs,
                                             isWaylandSession() ? waylandWorkspaceLimit() : QString()});
    }
    return AppServices{
        p.apiKeys,
        p.hotkeys(),
        DictationServices{p.clock, p.audioInput, p.microphonePermission, *p.clipboard, p.notifications, p.dialogs,
                          [&apiKeys = p.apiKeys] { return apiKeys.resolve(); }, p.pasteKeys(), p.windowSystem.get()},
        claude,
        // The wake-word engine listens on a microphone of its own.
        WakeWordServices{p.recognizers, [] { return std::make_unique<QtAudioInput>(); }, p.clock, p.screenLock,
                         p.idleTime},
        workspaces,
        X11AllDesktops::apply,
    };
}

AudioFiles LinuxPlatform::audioFiles()
{
    return AudioFiles{
        [](const QString& path) {
            AudioFiles::Check check;
            const auto wav = WavFile::load(path, &check.problem);
            if (!wav && check.problem.isEmpty())
                check.problem = QStringLiteral("not a WAV file");
            if (wav && wav->format.sampleRate > 0)
                check.seconds = double(wav->frameCount()) / wav->format.sampleRate;
            return check;
        },
        [](const QString& path, AudioFileInput::Pacing pacing) -> std::unique_ptr<AudioFileInput> {
            return std::make_unique<WavFileAudioInput>(path, pacing);
        },
    };
}

std::unique_ptr<SpeechRecognizerFactory> LinuxPlatform::onDeviceRecognizers()
{
    return std::make_unique<SphinxRecognizerFactory>();
}
