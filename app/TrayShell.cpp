#include "app/TrayShell.h"

#include "app/FloatingWindow.h"
#include "app/AppServices.h"
#include "app/DictationRecorderAdapter.h"
#include "system/NotificationManager.h"
#include "app/AppBusObject.h"
#include "app/DictationBusObject.h"
#include "app/ClaudeIntentsAdaptor.h"
#include "claude/ClaudeConversation.h"
#include "claude/ClaudeIntents.h"
#include "claude/DaemonClient.h"
#include "claude/TerminalSessionController.h"
#include "claude/VoiceInputController.h"
#include "ui/ClaudeMonitorView.h"
#include "app/SessionBusService.h"
#include "app/WorkspaceBusObject.h"
#include "app/WorkspaceMenu.h"
#include "app/TranscriptionMenu.h"
#include "app/TrayIcons.h"
#include "app/TrayStatusIcon.h"
#include "dictation/RecordingController.h"
#include "dictation/TranscriptDelivery.h"
#include "platform/DialogService.h"
#include "platform/Log.h"
#include "platform/MicrophonePermission.h"
#include "settings/ApiKeyStore.h"
#include "settings/AppSettings.h"
#include "settings/InProcessNotificationCenter.h"
#include "system/HotkeyManager.h"
#include "ui/recording/RecordingWindowView.h"
#include "ui/SettingsView.h"
#include "ui/Theme.h"
#include "ui/WakeWordOverlayWindow.h"
#include "wakeword/WakeWordController.h"
#include "wakeword/WakeWordEngine.h"
#include "workspaces/WorkspaceManager.h"
#include "workspaces/WorkspaceMenuCommands.h"
#include "workspaces/WorkspaceStorage.h"

#include <QApplication>
#include <QCursor>
#include <QSystemTrayIcon>
#include <QTimer>

// The icons live in this static library; they must be pulled in by hand, and
// Q_INIT_RESOURCE only works outside any namespace.
static void initResources() { Q_INIT_RESOURCE(icons); }

namespace {

QSystemTrayIcon* makeStatusItem(const QString& symbol, const QString& description, QObject* parent)
{
    auto* item = new QSystemTrayIcon(TrayIcons::forSymbol(symbol), parent);
    item->setToolTip(description);
    item->show();
    return item;
}

} // namespace

TrayShell::TrayShell(AppSettings& settings, AppServices& services, SessionBusService& bus, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , services_(services)
    , sessionBus_(bus)
    , notificationCenter_(std::make_unique<InProcessNotificationCenter>())
{
    initResources();
}

TrayShell::~TrayShell()
{
    // The overlay window observes the controller's state: it goes first.
    wakeWordOverlay_.reset();
    wakeWordController_.reset();
    if (recordingController_)
        recordingController_->setStatusIcon(nullptr);
    delete recordingWindow_;
    delete claudeWindow_;
    claudeIntentsAdaptor_.reset();
    delete settingsView_;
}

void TrayShell::start()
{
    // No taskbar entry: the windows are tool windows and none opens at start.
    Theme::applyToApplication();
    checkMicrophonePermission();

    recordingController_ = std::make_unique<RecordingController>(
        settings_, services_.dictation, DictationParts::create(settings_, services_.dictation));
    connect(&recordingController_->delivery(), &TranscriptDelivery::delivered, this,
            [this](const QString& text) { recentTexts_.add(text); });
    QPointer<TrayShell> shell(this);
    recordingController_->delivery().setOpenSettings([shell] {
        if (shell)
            shell->openSettings();
    });
    createWorkspaces();

    createStatusItems();
    publishOnSessionBus();

    QTimer::singleShot(0, this, &TrayShell::createRecordingWindow);
    QTimer::singleShot(0, this, &TrayShell::createClaudeWindow);

    // Speech recognition runs on the device and needs no permission here.
    if (settings_.voiceControlEnabled())
        qCInfo(lcApp).noquote() << QStringLiteral("Speech recognition authorized");

    registerHotkeys();

    dictationRecorder_ = std::make_unique<DictationRecorderAdapter>(*recordingController_);
    wakeWordController().attach(dictationRecorder_.get());
    connect(notificationCenter_.get(), &InProcessNotificationCenter::posted, this, [this](const QString& name) {
        if (name == QLatin1String(InProcessNotificationCenter::toggleWakeWordListening))
            QTimer::singleShot(0, this, &TrayShell::handleToggleWakeWordNotification);
    });
    if (settings_.wakeWordEnabled())
        enableWakeWord();
    openSettingsOnFirstRun();
}

void TrayShell::openSettingsOnFirstRun()
{
    if (!services_.apiKeys.resolve().isEmpty() || !settings_.claimFirstRunSettings())
        return;
    qCInfo(lcApp).noquote() << QString::fromUtf8("🔑 No OpenAI API key yet: the settings window opens");
    QTimer::singleShot(0, this, &TrayShell::openSettings);
}

void TrayShell::checkMicrophonePermission()
{
    qCInfo(lcApp).noquote() << QString::fromUtf8("🔍 Checking microphone permission status...");
    QPointer<TrayShell> self(this);
    services_.dictation.microphonePermission.requestAccess([self](bool granted) {
        QMetaObject::invokeMethod(qApp, [self, granted] {
            if (!self)
                return;
            if (granted) {
                qCInfo(lcApp).noquote() << QString::fromUtf8("✅ Microphone already authorized");
                return;
            }
            // Dictation reports each start it cannot make; the rest of the app works without a microphone.
            qCWarning(lcApp).noquote() << QString::fromUtf8("❌ Microphone permission was previously DENIED");
        }, Qt::QueuedConnection);
    });
}

void TrayShell::createStatusItems()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCWarning(lcApp).noquote() << QString::fromUtf8("⚠️ No system tray found: Parlovox runs without tray icons; the global hot keys "
                                    "still work");

    statusItem_ = makeStatusItem(QStringLiteral("mic.fill"), QStringLiteral("Parlovox Transcription"), this);
    statusIcon_ = std::make_unique<TrayStatusIcon>(*statusItem_);
    recordingController_->setStatusIcon(statusIcon_.get());
    // A menu is a widget and cannot be a child of this QObject: owned directly.
    transcriptionMenu_ = std::make_unique<TranscriptionMenu>();
    connect(transcriptionMenu_.get(), &QMenu::aboutToShow, this,
            [this] { transcriptionMenu_->rebuild(settings_.wakeWordEnabled(), settings_.wakeWord(), recentTexts_.texts()); });
    transcriptionMenu_->rebuild(settings_.wakeWordEnabled(), settings_.wakeWord(), recentTexts_.texts());
    connect(transcriptionMenu_.get(), &TranscriptionMenu::recentTextChosen, this, [this](int index) {
        const QString text = recentTexts_.texts().value(index);
        if (text.isEmpty() || !recordingController_)
            return;
        qCInfo(lcApp).noquote() << QStringLiteral("📋 A recent text goes on the clipboard again");
        recordingController_->delivery().copyText(text);
    });
    connect(transcriptionMenu_.get(), &TranscriptionMenu::showWindowRequested, this, &TrayShell::showWindow);
    connect(transcriptionMenu_.get(), &TranscriptionMenu::toggleWakeWordRequested, this, &TrayShell::toggleWakeWordFromMenu);
    connect(transcriptionMenu_.get(), &TranscriptionMenu::openSettingsRequested, this, &TrayShell::openSettings);
    // exit(), not quit(): quit() first asks every window to close, and the floating
    // windows only hide on close, which cancels the quit.
    connect(transcriptionMenu_.get(), &TranscriptionMenu::quitRequested, qApp, [] { QCoreApplication::exit(0); },
            Qt::QueuedConnection);
    // The tray shows this menu on a right click; a left click reaches activated().
    statusItem_->setContextMenu(transcriptionMenu_.get());
    connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            transcriptionButtonClicked();
    });

    workspaceStatusItem_ = makeStatusItem(QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("Workspaces"), this);
    createWorkspaceMenu();

    claudeStatusItem_ = makeStatusItem(QStringLiteral("cpu.fill"), QStringLiteral("Claude Voice Control"), this);
    connect(claudeStatusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            claudeButtonClicked();
    });
}

void TrayShell::createWorkspaces()
{
    const std::optional<WorkspaceServices>& workspaces = services_.workspaces;
    DialogService& dialogs = workspaces && workspaces->dialogs ? *workspaces->dialogs : services_.dictation.dialogs;
    if (workspaces) {
        workspaceManager_ = std::make_unique<WorkspaceManager>(*workspaces, WorkspaceStorage::defaultStorageDirectory(),
                                                               QCoreApplication::applicationPid());
    } else {
        qCWarning(lcApp).noquote() << QString::fromUtf8("⚠️ Workspaces need an X11 display: saving and restoring are off");
    }
    workspaceCommands_ = std::make_unique<WorkspaceMenuCommands>(workspaceManager_.get(), dialogs, workspaces);
}

void TrayShell::createWorkspaceMenu()
{
    // A menu is a widget and cannot be a child of this QObject: owned directly.
    workspaceMenu_ = std::make_unique<WorkspaceMenu>();
    connect(workspaceMenu_.get(), &QMenu::aboutToShow, this, [this] { workspaceMenu_->rebuild(workspaceManager_.get()); });
    workspaceMenu_->rebuild(workspaceManager_.get());
    WorkspaceMenuCommands* commands = workspaceCommands_.get();
    // Queued: the commands run modal dialogs, which must not start inside the menu's own event handling.
    connect(workspaceMenu_.get(), &WorkspaceMenu::saveRequested, commands, &WorkspaceMenuCommands::saveCurrentWorkspace,
            Qt::QueuedConnection);
    connect(workspaceMenu_.get(), &WorkspaceMenu::quickSaveRequested, commands,
            &WorkspaceMenuCommands::quickSaveWorkspace, Qt::QueuedConnection);
    connect(workspaceMenu_.get(), &WorkspaceMenu::restoreRequested, commands, &WorkspaceMenuCommands::restoreWorkspace,
            Qt::QueuedConnection);
    connect(workspaceMenu_.get(), &WorkspaceMenu::manageRequested, commands, &WorkspaceMenuCommands::manageWorkspaces,
            Qt::QueuedConnection);
    connect(workspaceMenu_.get(), &WorkspaceMenu::terminalPermissionRequested, commands,
            &WorkspaceMenuCommands::requestTerminalPermission, Qt::QueuedConnection);
    // Right click: the tray opens the menu itself; left click: opened by hand.
    workspaceStatusItem_->setContextMenu(workspaceMenu_.get());
    connect(workspaceStatusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            workspaceButtonClicked();
    });
    if (workspaceManager_) {
        connect(workspaceManager_.get(), &WorkspaceManager::isRestoringChanged, this, [this] {
            workspaceStatusItem_->setToolTip(
                workspaceManager_->isRestoring()
                    ? QStringLiteral("Restoring ") + workspaceManager_->restoringName() + QString::fromUtf8("…")
                    : QStringLiteral("Workspaces"));
        });
    }
}

void TrayShell::workspaceButtonClicked()
{
    // aboutToShow rebuilds it.
    workspaceMenu_->popup(QCursor::pos());
}

void TrayShell::publishOnSessionBus()
{
    appBusObject_ = std::make_unique<AppBusObject>([this] { showWindow(); });
    sessionBus_.addObject(AppBusObject::objectPath, appBusObject_.get());
    dictationBusObject_ = std::make_unique<DictationBusObject>(*recordingController_);
    sessionBus_.addObject(DictationBusObject::objectPath, dictationBusObject_.get());
    if (workspaceManager_) {
        workspaceBusObject_ = std::make_unique<WorkspaceBusObject>(*workspaceManager_);
        sessionBus_.addObject(WorkspaceBusObject::objectPath, workspaceBusObject_.get());
    }
}

void TrayShell::createRecordingWindow()
{
    auto* window = new FloatingWindow(QStringLiteral("Parlovox"), QSize(380, 480), QSize(320, 350),
                                      services_.keepOnAllDesktops);
    TranscriptDelivery& delivery = recordingController_->delivery();
    auto* view = new RecordingWindowView(RecordingWindowView::Services{*recordingController_, settings_,
                                                                      *notificationCenter_, delivery.clipboardManager(),
                                                                      delivery.notificationManager()});
    connect(view, &RecordingWindowView::backgroundOpacityChanged, window, &FloatingWindow::setBackgroundOpacity);
    connect(view, &RecordingWindowView::hideApplicationRequested, this, &TrayShell::hideApplication);
    window->setBackgroundOpacity(settings_.windowTransparency());
    window->setContent(view);
    recordingWindow_ = window;
}

void TrayShell::createClaudeWindow()
{
    claudeWindow_ = new FloatingWindow(QStringLiteral("Claude Voice Control"), QSize(500, 700), QSize(400, 500),
                                        services_.keepOnAllDesktops);
    claudeWindow_->setBackgroundOpacity(settings_.windowTransparency());
    // A shell built without the Claude services (some tests) keeps the window empty.
    if (!services_.claude.clock || !services_.claude.spokenInput)
        return;

    const ClaudeServices& claude = services_.claude;
    Clock& clock = services_.dictation.clock;
    daemonClient_ = std::make_unique<DaemonClient>(claude);
    claudeConversation_ = std::make_unique<ClaudeConversation>(*daemonClient_, *claude.clock);
    terminalSession_ = std::make_unique<TerminalSessionController>(
        TerminalSessionController::Services{*claude.terminal, *claude.clock, *claude.settings, *daemonClient_,
                                            *claudeConversation_});
    voiceInput_ = std::make_unique<VoiceInputController>(VoiceInputController::Services{
        *claude.spokenInput, claude.createAudioInput, clock, *terminalSession_, *daemonClient_, *claudeConversation_});
    claudeWindow_->setContent(new ClaudeMonitorView(ClaudeMonitorView::Services{
        *daemonClient_, *claudeConversation_, *terminalSession_, *voiceInput_, clock, {}}));

    // The intents on the session bus; they never connect on their own.
    claudeIntents_ = std::make_unique<ClaudeIntents>(*daemonClient_, *claudeConversation_, *voiceInput_);
    claudeIntentsAdaptor_ = std::make_unique<ClaudeIntentsAdaptor>(*claudeIntents_);
    sessionBus_.addObject(QLatin1String(ClaudeIntentsAdaptor::path), claudeIntentsAdaptor_.get());
}

void TrayShell::registerHotkeys()
{
    hotkeyManager_ = std::make_unique<HotkeyManager>(services_.hotkeys);
    QPointer<TrayShell> self(this);
    hotkeyManager_->setCallback([self] {
        QMetaObject::invokeMethod(qApp, [self] {
            if (self && self->recordingController_)
                self->toggleRecording();
        }, Qt::QueuedConnection);
    });
    // Once per start; the log says why.
    hotkeyManager_->setFailureHandler([self](const QString&) {
        if (self && self->recordingController_)
            self->recordingController_->delivery().notificationManager().showMessage(
                QStringLiteral("No Recording Shortcut"),
                QString::fromUtf8("No global shortcut could be set up. Bind a key to \u201cparlovox-ctl dictation "
                                  "toggle\u201d in your desktop's keyboard settings."));
    });
}

void TrayShell::toggleRecording() { recordingController_->toggleRecording(RecordingTrigger::userInitiated); }

void TrayShell::transcriptionButtonClicked()
{
    if (recordingWindow_)
        recordingWindow_->toggle();
}

void TrayShell::claudeButtonClicked()
{
    if (claudeWindow_)
        claudeWindow_->toggle();
}

void TrayShell::showWindow()
{
    if (recordingWindow_)
        recordingWindow_->bringToFront();
}

void TrayShell::openSettings()
{
    if (!settingsView_) {
        settingsView_ = new SettingsView(settings_, services_.apiKeys);
        settingsView_->setAttribute(Qt::WA_QuitOnClose, false);
    }
    settingsView_->show();
    settingsView_->raise();
    settingsView_->activateWindow();
}

void TrayShell::hideApplication()
{
    for (QWidget* window : {static_cast<QWidget*>(recordingWindow_.data()), static_cast<QWidget*>(claudeWindow_.data()),
                            static_cast<QWidget*>(settingsView_.data())}) {
        if (window)
            window->hide();
    }
}

void TrayShell::toggleWakeWordFromMenu() { toggleWakeWord(); }

void TrayShell::handleToggleWakeWordNotification() { toggleWakeWord(); }

void TrayShell::toggleWakeWord()
{
    if (settings_.wakeWordEnabled())
        disableWakeWord();
    else
        enableWakeWord();
}

WakeWordController& TrayShell::wakeWordController()
{
    if (!wakeWordController_) {
        wakeWordController_ = std::make_unique<WakeWordController>(services_.wakeWord);
        wakeWordOverlay_ = std::make_unique<WakeWordOverlayWindow>(wakeWordController_->overlay(), services_.keepOnAllDesktops);
        // A wake word that cannot start (no microphone, no model) would otherwise
        // look on and hear nothing. Each reason once until the user switches it on again.
        connect(&wakeWordController_->engine(), &WakeWordEngine::errorMessageChanged, this,
                [this](const QString& message) {
                    if (message.isEmpty() || message == lastWakeWordFailure_ || !recordingController_)
                        return;
                    lastWakeWordFailure_ = message;
                    recordingController_->delivery().notificationManager().showMessage(
                        QStringLiteral("Wake Word Not Listening"), message);
                });
    }
    return *wakeWordController_;
}

void TrayShell::enableWakeWord()
{
    lastWakeWordFailure_.clear();
    wakeWordController().enable(settings_.wakeWord(), settings_.wakeWordIdleTimeoutMinutes(),
                                WakePhrase::recognitionLocale(settings_.selectedLanguage()));
    settings_.setWakeWordEnabled(true);
    settings_.saveWakeWordSettings();
}

void TrayShell::disableWakeWord()
{
    wakeWordController().disable();
    settings_.setWakeWordEnabled(false);
    settings_.saveWakeWordSettings();
}
