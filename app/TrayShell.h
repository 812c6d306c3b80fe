#pragma once

#include <QObject>
#include <QPointer>

#include "app/FloatingWindow.h"
#include "app/TranscriptionMenu.h"
#include "dictation/RecentTexts.h"
#include "ui/SettingsView.h"

#include <memory>

class ApiKeyStore;
class ClaudeConversation;
class ClaudeIntents;
class ClaudeIntentsAdaptor;
class DaemonClient;
class DictationBusObject;
class AppSettings;
class ClipboardManager;
class HotkeyManager;
class InProcessNotificationCenter;
class RecordingController;
class DictationRecorderAdapter;
class NotificationManager;
class QSystemTrayIcon;
class AppBusObject;
class SessionBusService;
class TerminalSessionController;
class TrayStatusIcon;
class VoiceInputController;
class WakeWordController;
class WakeWordOverlayWindow;
class WorkspaceBusObject;
class WorkspaceManager;
class WorkspaceMenu;
class WorkspaceMenuCommands;
struct AppServices;

// The application shell: runs the launch sequence, owns the tray items, the
// floating windows, the hot keys and the recording controller, and routes
// clicks and menu commands between them.
class TrayShell : public QObject {
    Q_OBJECT
public:
    // The features export their objects on bus, which the caller has claimed (or not: tests).
    TrayShell(AppSettings& settings, AppServices& services, SessionBusService& bus, QObject* parent = nullptr);
    ~TrayShell() override;

    // The launch sequence; the windows are created right after it returns.
    void start();

    RecordingController* recordingController() const { return recordingController_.get(); }
    FloatingWindow* recordingWindow() const { return recordingWindow_; }
    FloatingWindow* claudeWindow() const { return claudeWindow_; }
    QSystemTrayIcon* statusItem() const { return statusItem_; }
    QSystemTrayIcon* workspaceStatusItem() const { return workspaceStatusItem_; }
    QSystemTrayIcon* claudeStatusItem() const { return claudeStatusItem_; }
    TranscriptionMenu* transcriptionMenu() const { return transcriptionMenu_.get(); }
    TrayStatusIcon* statusIcon() const { return statusIcon_.get(); }
    SettingsView* settingsView() const { return settingsView_; }
    InProcessNotificationCenter& notificationCenter() { return *notificationCenter_; }
    // Made on first use, with its overlay window.
    WakeWordController& wakeWordController();
    WakeWordOverlayWindow* wakeWordOverlay() const { return wakeWordOverlay_.get(); }
    // Null when the workspaces have no window system (no X11 display).
    WorkspaceManager* workspaceManager() const { return workspaceManager_.get(); }
    WorkspaceMenu* workspaceMenu() const { return workspaceMenu_.get(); }
    WorkspaceMenuCommands* workspaceCommands() const { return workspaceCommands_.get(); }
    // Where features export their objects on the session bus.
    SessionBusService& sessionBus() { return sessionBus_; }

    void transcriptionButtonClicked();
    void claudeButtonClicked();
    // Rebuilds the workspaces menu and opens it where the pointer is.
    void workspaceButtonClicked();
    void toggleWakeWordFromMenu();
    void showWindow();
    void openSettings();
    void toggleRecording();

private:
    void checkMicrophonePermission();
    void openSettingsOnFirstRun();
    void createStatusItems();
    void createWorkspaces();
    void createWorkspaceMenu();
    void publishOnSessionBus();
    void createRecordingWindow();
    void createClaudeWindow();
    void registerHotkeys();
    void handleToggleWakeWordNotification();
    void toggleWakeWord();
    void enableWakeWord();
    void disableWakeWord();
    void hideApplication();

    AppSettings& settings_;
    AppServices& services_;
    SessionBusService& sessionBus_;
    std::unique_ptr<InProcessNotificationCenter> notificationCenter_;

    QSystemTrayIcon* statusItem_ = nullptr;
    QSystemTrayIcon* workspaceStatusItem_ = nullptr;
    QSystemTrayIcon* claudeStatusItem_ = nullptr;
    std::unique_ptr<TrayStatusIcon> statusIcon_;
    std::unique_ptr<TranscriptionMenu> transcriptionMenu_;
    RecentTexts recentTexts_;
    std::unique_ptr<RecordingController> recordingController_;
    std::unique_ptr<WorkspaceManager> workspaceManager_;
    std::unique_ptr<WorkspaceMenuCommands> workspaceCommands_;
    std::unique_ptr<WorkspaceMenu> workspaceMenu_;
    std::unique_ptr<WorkspaceBusObject> workspaceBusObject_;
    std::unique_ptr<AppBusObject> appBusObject_;
    std::unique_ptr<DictationBusObject> dictationBusObject_;
    std::unique_ptr<HotkeyManager> hotkeyManager_;
    std::unique_ptr<DictationRecorderAdapter> dictationRecorder_;
    std::unique_ptr<WakeWordController> wakeWordController_;
    std::unique_ptr<WakeWordOverlayWindow> wakeWordOverlay_;
    QString lastWakeWordFailure_;  // told the user since the wake word was last switched on
    QPointer<FloatingWindow> recordingWindow_;
    QPointer<FloatingWindow> claudeWindow_;
    std::unique_ptr<DaemonClient> daemonClient_;
    std::unique_ptr<ClaudeConversation> claudeConversation_;
    std::unique_ptr<TerminalSessionController> terminalSession_;
    std::unique_ptr<VoiceInputController> voiceInput_;
    std::unique_ptr<ClaudeIntents> claudeIntents_;
    std::unique_ptr<ClaudeIntentsAdaptor> claudeIntentsAdaptor_;
    QPointer<SettingsView> settingsView_;
};
