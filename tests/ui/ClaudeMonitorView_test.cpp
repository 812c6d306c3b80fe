#include "tests/claude/ClaudeTestFixture.h"
#include "tests/support/FindNamed.h"
#include "tests/support/SettleWidget.h"
#include "tests/support/WaitFor.h"
#include "ui/ClaudeMonitorView.h"
#include "ui/claude/ClaudeLogFilter.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

class DarkHost : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Theme::paintWindowBackground(painter, rect(), 0.92);
    }
};

QString iso(const QDateTime& time) { return time.toUTC().toString(Qt::ISODate); }

// The Claude side of the Claude tests, shown in the window.
class ClaudeWindowTest : public ClaudeFixture {
protected:
    ~ClaudeWindowTest() override
    {
        host.reset();
        if (daemonProcess.state() != QProcess::NotRunning) {
            daemonProcess.terminate();
            daemonProcess.waitForFinished(3000);
        }
    }

    void showWindow()
    {
        host = std::make_unique<DarkHost>();
        host->setAttribute(Qt::WA_TranslucentBackground);
        host->setWindowFlags(Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ClaudeMonitorView(ClaudeMonitorView::Services{
            *client, *conversation, *terminalSession, *voiceInput, clock, [this](QWidget*) { return chosenFolder; }});
        layout->addWidget(view);
        host->resize(500, 1100);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    template <typename T = QWidget>
    T* named(const char* name) { return findNamed<T>(view, name); }
    QString text(const char* name) { auto* label = named<QLabel>(name); return label ? label->text() : QString(); }
    void click(const char* name) { if (auto* b = named<QAbstractButton>(name)) b->click(); }

    // The daemon program run straight from the build, on this test's socket.
    void startRealDaemon()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PARLOVOX_DAEMON_SOCKET", socketPath);
        env.insert("PARLOVOX_DAEMON_STATE_FILE", client->stateFilePath());
        env.insert("PARLOVOX_SPEECH_WAV_DIR", dir.path() + "/wav");
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        daemonProcess.setProcessEnvironment(env);
        daemonProcess.start(REDERIVIDAVA_PATH, {});
        ASSERT_TRUE(daemonProcess.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(socketPath); }, 5000));
    }

    void connectToFakeDaemon()
    {
        daemon = std::make_unique<FakeDaemon>(socketPath);
        ASSERT_TRUE(daemon->listen());
        client->connect();
        ASSERT_TRUE(client->isConnected());
        ASSERT_TRUE(waitFor([&] { return daemon->commands.size() >= 2; }));
        send("daemon_status", {{"status", "running"}, {"uptimeSeconds", 7500.0}, {"pid", 4242}, {"activeSessions", 1},
                               {"maxSessions", 3}, {"version", "2.0.0"}, {"timestamp", iso(clock.now())}});
        ASSERT_TRUE(waitFor([&] { return client->daemonStatus().has_value(); }));
    }

    void send(const QString& type, const QJsonObject& payload)
    {
        daemon->send(type, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    }

    QJsonObject session(const QString& id, const QString& status, qint64 secondsAgo, const QJsonObject& tools,
                        const QString& prompt = "Fix the failing login test in the form module please")
    {
        return {{"id", id}, {"prompt", prompt}, {"repoPath", "/home/user/code/parlovox"}, {"source", "local"},
                {"status", status}, {"startedAt", iso(clock.now().addSecs(-secondsAgo))}, {"toolUsage", tools},
                {"disabledTools", QJsonArray{}}};
    }

    QList<QPushButton*> sessionRows() { return view->findChildren<QPushButton*>("sessionRow"); }

    QString chosenFolder;
    QProcess daemonProcess;
    std::unique_ptr<DarkHost> host;
    ClaudeMonitorView* view = nullptr;
};

} // namespace

TEST_F(ClaudeWindowTest, OfflinePanelFollowsTheExecutableAndStartWithoutItShowsTheBuildHint)
{
    showWindow();
    EXPECT_TRUE(named("daemonOffline")->isVisible());
    EXPECT_EQ(text("offlineHint"), "Binary nicht gefunden.\nBitte builden und installieren.");
    EXPECT_FALSE(named("daemonStartError")->isVisible());

    click("startDaemonButton");
    EXPECT_TRUE(named("daemonStartError")->isVisible());
    EXPECT_TRUE(text("daemonStartError").startsWith("Binary nicht gefunden. Bitte zuerst builden:\n")) << text("daemonStartError").toStdString();
    EXPECT_EQ(*client->daemonStartError(), text("daemonStartError"));

    ASSERT_TRUE(QFile::copy(REDERIVIDAVA_PATH, client->executablePath()));
    host->hide();
    host->show();  // shown again: the check runs again
    EXPECT_EQ(text("offlineHint"), "Daemon ist installiert aber nicht aktiv.");
}

TEST_F(ClaudeWindowTest, AgainstTheRealDaemon)
{
    showWindow();
    EXPECT_FALSE(client->isConnected());
    startRealDaemon();

    click("refreshButton");  // disconnected: connects instead of sending
    ASSERT_TRUE(client->isConnected());
    ASSERT_TRUE(waitFor([&] { return client->daemonStatus().has_value(); }));
    EXPECT_TRUE(named("daemonOnline")->isVisible());
    EXPECT_EQ(named<QLabel>("versionLabel")->text(), "v2.0.0");
    const auto values = view->findChildren<QLabel*>("valueText");
    QMap<QString, QString> shown;
    for (QLabel* label : values)
        shown.insert(label->property("valueName").toString(), label->text());
    EXPECT_EQ(shown["status"], "RUNNING");
    EXPECT_EQ(shown["sessions"], "0/3");
    EXPECT_EQ(shown["pid"], QString::number(daemonProcess.processId()));
    EXPECT_EQ(shown["uptime"], "0h 0m");

    // Refresh while connected asks again.
    const int before = log.matching("[APP→DAEMON] Sending command: query_status").size();
    click("refreshButton");
    EXPECT_EQ(log.matching("[APP→DAEMON] Sending command: query_status").size(), before + 1);

    auto* picker = named<QComboBox>("devicePicker");
    ASSERT_GE(picker->count(), 1);
    EXPECT_EQ(picker->itemText(0), "Standard-Ausgabe");
    emit picker->activated(0);
    EXPECT_EQ(terminalSession->selectedSpeechDevice(), QStringLiteral("default"));
    EXPECT_TRUE(log.contains("[APP→DAEMON] Sending command: set_tts_device"));
    EXPECT_TRUE(log.contains(R"(\"deviceName\":\"default\")"));
    // The daemon took it: its answer names the device.
    ASSERT_TRUE(waitFor([&] { return log.contains(R"(tts_device\\\":\\\"default)") || log.contains(R"(tts_device\":\"default)"); }));

    EXPECT_EQ(named<QPushButton>("ttsButton")->text(), "TTS AUS");
    EXPECT_EQ(text("ttsState"), "TTS Aus");
    click("ttsButton");
    ASSERT_TRUE(waitFor([&] { return terminalSession->ttsEnabled(); }));
    EXPECT_EQ(named<QPushButton>("ttsButton")->text(), "TTS AN");
    EXPECT_EQ(text("ttsState"), "TTS Aktiv");

    click("stopDaemonButton");
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(named("daemonOffline")->isVisible());
    ASSERT_TRUE(daemonProcess.waitForFinished(5000));
}

TEST_F(ClaudeWindowTest, SessionsSelectionElapsedTimeAndTools)
{
    showWindow();
    connectToFakeDaemon();
    EXPECT_TRUE(named("noSessions")->isVisible());

    daemon->send("command_result", QJsonDocument(QJsonArray{
        session("A-1", "running", 125, {{"Read", 3}, {"Edit", 7}, {"Bash", 1}, {"Grep", 5}}),
        session("B-2", "completed", 600, {}, "short"),
    }).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(waitFor([&] { return client->sessions().size() == 2; }));

    QList<QPushButton*> rows = sessionRows();
    ASSERT_EQ(rows.size(), 2);
    const QString first = rows[0]->findChild<QLabel*>("sessionText")->text();
    EXPECT_TRUE(first.contains("parlovox")) << first.toStdString();
    EXPECT_TRUE(first.contains("— &quot;Fix the failing login test in ...&quot;")) << first.toStdString();
    EXPECT_TRUE(first.contains("RUNNING"));
    EXPECT_TRUE(first.contains("2:05")) << first.toStdString();
    EXPECT_TRUE(first.contains("Edit(7) Grep(5) Read(3)")) << first.toStdString();
    EXPECT_FALSE(first.contains("Bash"));
    EXPECT_NE(rows[0]->findChild<QPushButton*>("stopSessionButton"), nullptr);
    EXPECT_EQ(rows[1]->findChild<QPushButton*>("stopSessionButton"), nullptr);
    EXPECT_TRUE(rows[1]->findChild<QLabel*>("sessionText")->text().contains("&quot;short&quot;"));

    // Unselected: the tool usage shows the first running session.
    EXPECT_EQ(text("toolCalls"), "16 CALLS");
    EXPECT_EQ(text("toolElapsed"), "| 2:05");
    auto bars = view->findChildren<QProgressBar*>("toolBar");
    ASSERT_EQ(bars.size(), 4);
    EXPECT_EQ(bars[0]->value(), bars[0]->maximum());  // Edit: the full length
    EXPECT_EQ(bars[3]->value(), 1);

    // Selecting another session shows its tools.
    rows[1]->click();
    EXPECT_EQ(view->logFilter().selectedSessionId(), "B-2");
    EXPECT_TRUE(sessionRows()[1]->property("selected").toBool());
    EXPECT_EQ(text("toolCalls"), "0 CALLS");
    sessionRows()[1]->click();  // again: the selection clears
    EXPECT_FALSE(view->logFilter().selectedSessionId().has_value());
    EXPECT_EQ(text("toolCalls"), "16 CALLS");

    // A completed session keeps the time up to its completion.
    QJsonObject done = session("A-1", "completed", 125, {{"Edit", 7}});
    done["completedAt"] = iso(clock.now().addSecs(-65));
    send("session_update", done);
    ASSERT_TRUE(waitFor([&] { return client->activeSessions().isEmpty(); }));
    // The counter follows the session events, not the next heartbeat (whose status still says 1).
    const auto shownSessions = [&] {
        for (QLabel* label : view->findChildren<QLabel*>("valueText")) {
            if (label->property("valueName") == "sessions")
                return label->text();
        }
        return QString();
    };
    EXPECT_EQ(shownSessions(), "0/3");
    clock.advance(10s);
    EXPECT_TRUE(sessionRows()[0]->findChild<QLabel*>("sessionText")->text().contains("1:00"));
    // Nothing runs and nothing is selected: no tool usage.
    QWidget* usage = nullptr;
    for (QWidget* w : view->findChildren<QWidget*>("card"))
        if (w->property("block") == "toolUsage")
            usage = w;
    ASSERT_NE(usage, nullptr);
    EXPECT_TRUE(usage->isHidden());

    sessionRows()[1]->click();
    EXPECT_FALSE(usage->isHidden());

    // STOP on a running row.
    send("session_update", session("C-3", "running", 5, {}));
    ASSERT_TRUE(waitFor([&] { return client->sessions().size() == 3; }));
    EXPECT_EQ(shownSessions(), "1/3");
    sessionRows()[0]->findChild<QPushButton*>("stopSessionButton")->click();
    ASSERT_TRUE(waitFor([&] { return daemon->commandTypes().contains("stop_session"); }));
    EXPECT_EQ(daemon->commands.last()["parameters"].toObject()["sessionId"], "C-3");
    EXPECT_EQ(text("footerCounts"), QString("3 SESSIONS | %1 LOGS").arg(client->logEntries().size()));
}

TEST_F(ClaudeWindowTest, QuestionOptionsStatusLineAndConversation)
{
    showWindow();
    connectToFakeDaemon();
    EXPECT_FALSE(named("statusLine")->isVisibleTo(view));
    send("session_update", session("A-1", "running", 30, {}));
    send("conversation_state", {{"session_id", "A-1"},
                                {"state", QJsonObject{{"type", "waiting_for_input"}, {"question", "Welche Datenbank?"},
                                                      {"options", QJsonArray{"PostgreSQL", "SQLite 3"}}}}});
    ASSERT_TRUE(waitFor([&] { return conversation->conversationState().kind == AppConversationState::Kind::waitingForInput; }));
    EXPECT_TRUE(named("statusLine")->isVisibleTo(view));
    EXPECT_EQ(text("statusText"), "Welche Datenbank?");
    auto options = named("optionButtons")->findChildren<QPushButton*>("optionButton");
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[1]->text(), "SQLite 3");
    options[1]->click();
    EXPECT_EQ(conversation->conversationEntries().last().text, "SQLite 3");
    ASSERT_TRUE(waitFor([&] { return daemon->commandTypes().contains("send_input"); }));
    EXPECT_EQ(daemon->commands.last()["parameters"].toObject()["text"], "SQLite 3");
    EXPECT_EQ(daemon->commands.last()["parameters"].toObject()["sessionId"], "A-1");

    // The question and the answer are in the conversation.
    auto rows = view->findChildren<QLabel*>("conversationRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->text().contains("CLAUDE"));
    EXPECT_TRUE(rows[1]->text().contains("DU"));
    EXPECT_TRUE(rows[1]->text().contains("SQLite 3"));

    // An "&" in an option is shown as it is, not taken as a shortcut mark.
    send("conversation_state", {{"state", QJsonObject{{"type", "waiting_for_input"}, {"question", "Wer?"},
                                                      {"options", QJsonArray{"Tom & Jerry"}}}}});
    ASSERT_TRUE(waitFor([&] { return text("statusText") == "Wer?"; }));
    options = named("optionButtons")->findChildren<QPushButton*>("optionButton");
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0]->text(), "Tom && Jerry");  // Qt's form of a literal "&"
    options[0]->click();
    ASSERT_TRUE(waitFor([&] { return daemon->commands.last()["parameters"].toObject()["text"] == "Tom & Jerry"; }));

    // A question without options shows none.
    send("conversation_state", {{"state", QJsonObject{{"type", "waiting_for_input"}, {"question", "Weiter?"}}}});
    ASSERT_TRUE(waitFor([&] { return text("statusText") == "Weiter?"; }));
    EXPECT_TRUE(named("optionButtons")->findChildren<QPushButton*>().isEmpty());
    EXPECT_FALSE(named("optionButtons")->isVisibleTo(view));

    send("conversation_state", {{"state", QJsonObject{{"type", "error"}, {"message", "Timeout"}}}});
    ASSERT_TRUE(waitFor([&] { return text("statusText") == "Fehler: Timeout"; }));

    click("clearConversationButton");
    EXPECT_FALSE(named("statusLine")->isVisibleTo(view));
    ASSERT_EQ(view->findChildren<QLabel*>("conversationRow").size(), 0);
    bool empty = false;
    for (QLabel* label : view->findChildren<QLabel*>("hint"))
        empty = empty || label->text() == "KEINE NACHRICHTEN";
    EXPECT_TRUE(empty);
}

TEST_F(ClaudeWindowTest, LogsFilterAndClear)
{
    showWindow();
    connectToFakeDaemon();
    const auto log = [&](const QString& level, const QString& message) {
        send("log_entry", {{"timestamp", iso(clock.now())}, {"level", level}, {"message", message}});
    };
    log("INFO", "Session started");
    log("ERROR", "Tool <Bash> failed");
    log("TOOL", "Tool: Read");
    ASSERT_TRUE(waitFor([&] { return client->logEntries().size() == 3; }));
    EXPECT_EQ(view->findChildren<QLabel*>("logRow").size(), 3);
    EXPECT_TRUE(view->findChildren<QLabel*>("logRow")[1]->text().contains("[ERROR]"));
    EXPECT_TRUE(view->findChildren<QLabel*>("logRow")[1]->text().contains("Tool &lt;Bash&gt; failed"));

    click("logFilter-ERRORS");
    EXPECT_EQ(view->logFilter().logFilter(), ClaudeLogFilter::Filter::errors);
    EXPECT_TRUE(named<QPushButton>("logFilter-ERRORS")->isChecked());
    ASSERT_EQ(view->findChildren<QLabel*>("logRow").size(), 1);

    click("clearLogsButton");
    EXPECT_TRUE(client->logEntries().isEmpty());
    EXPECT_TRUE(view->findChildren<QLabel*>("logRow").isEmpty());
    EXPECT_EQ(text("footerCounts"), "0 SESSIONS | 0 LOGS");
}

TEST_F(ClaudeWindowTest, ListsShowTheNewestEntryAndBuildOnlyNewRowsWhileShown)
{
    showWindow();
    connectToFakeDaemon();
    const auto say = [&](int number) {
        AppConversationEntry entry;
        entry.speaker = AppConversationEntry::Speaker::claude;
        // Long enough to wrap over several lines: its height is known only once laid out.
        entry.text = QStringLiteral("Antwort %1: ").arg(number) + QString(260, QLatin1Char('x')).replace(QLatin1String("xxxxx"), QLatin1String("wort "));
        entry.timestamp = clock.now();
        conversation->appendConversationEntry(entry);
    };
    QScrollBar* bar = named<QScrollArea>("conversationList")->verticalScrollBar();
    const auto atNewest = [&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };

    for (int i = 1; i <= 30; ++i)
        say(i);
    ASSERT_TRUE(waitFor(atNewest)) << bar->value() << " of " << bar->maximum();
    say(31);
    ASSERT_TRUE(waitFor(atNewest)) << "the newest entry is not in view: " << bar->value() << " of " << bar->maximum();

    // Kept rows are not built again.
    QPointer<QLabel> first = view->findChildren<QLabel*>("conversationRow").first();
    say(32);
    ASSERT_TRUE(waitFor(atNewest));
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(view->findChildren<QLabel*>("conversationRow").size(), 32);

    // Nothing is built while the window is hidden; the rows come when it is shown.
    host->hide();
    for (int i = 33; i <= 40; ++i)
        say(i);
    EXPECT_EQ(view->findChildren<QLabel*>("conversationRow").size(), 32);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    EXPECT_EQ(view->findChildren<QLabel*>("conversationRow").size(), 40);
    ASSERT_TRUE(waitFor(atNewest)) << bar->value() << " of " << bar->maximum();
    EXPECT_FALSE(first.isNull());

    // The transcript keeps its newest 500 entries, and so does the list.
    for (int i = 41; i <= 620; ++i)
        say(i);
    ASSERT_EQ(conversation->conversationEntries().size(), ClaudeConversation::maxConversationEntries);
    const QList<QLabel*> rows = view->findChildren<QLabel*>("conversationRow");
    ASSERT_EQ(rows.size(), ClaudeConversation::maxConversationEntries);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(conversation->conversationEntries().first().text.startsWith("Antwort 121:"));
    ASSERT_TRUE(waitFor(atNewest));

    // The log list follows the capped log the same way.
    for (int i = 0; i < 510; ++i)
        send("log_entry", {{"timestamp", iso(clock.now())}, {"level", "ERROR"}, {"message", QStringLiteral("Fehler %1").arg(i)}});
    ASSERT_TRUE(waitFor([&] { return !client->logEntries().isEmpty() && client->logEntries().last().message == "Fehler 509"; }, 10000));
    EXPECT_EQ(view->findChildren<QLabel*>("logRow").size(), DaemonClient::maxLogEntries);
    EXPECT_TRUE(view->findChildren<QLabel*>("logRow").first()->text().contains("Fehler 10"));
}

TEST_F(ClaudeWindowTest, NewSessionFormAndTerminalBox)
{
    showWindow();
    auto* toggle = named<QToolButton>("newSessionButton");
    EXPECT_EQ(toggle->text(), "NEUE SESSION");
    EXPECT_FALSE(named("newSessionForm")->isVisibleTo(view));
    toggle->click();
    EXPECT_EQ(toggle->text(), "ABBRECHEN");
    EXPECT_EQ(named<QLineEdit>("repoPathField")->placeholderText(), "/pfad/zum/repo");

    EXPECT_FALSE(named("folderHint")->isVisibleTo(view));
    click("openTerminalButton");  // empty path: the folder dialog, cancelled: nothing opens, the form says why
    EXPECT_TRUE(terminal.started.isEmpty());
    EXPECT_TRUE(view->showStartSession());
    EXPECT_TRUE(named("folderHint")->isVisibleTo(view));
    EXPECT_EQ(text("folderHint"), "Kein Ordner gewählt – gib den Repo-Pfad ein oder wähle einen Ordner.");

    chosenFolder = "/home/user/code/parlovox";
    click("chooseFolderButton");
    EXPECT_EQ(named<QLineEdit>("repoPathField")->text(), chosenFolder);
    EXPECT_FALSE(named("folderHint")->isVisibleTo(view));
    click("openTerminalButton");
    EXPECT_EQ(terminalSession->terminalRepoPath(), QStringLiteral("/home/user/code/parlovox"));
    EXPECT_FALSE(view->showStartSession());
    EXPECT_EQ(view->newSessionRepoPath(), chosenFolder);  // the path stays

    // The session opens in the terminal, in that folder, and the terminal box appears.
    ASSERT_EQ(terminal.started.size(), 1);
    EXPECT_EQ(terminal.started[0].directory, chosenFolder);
    EXPECT_TRUE(terminal.started[0].command.startsWith("cd '/home/user/code/parlovox' && '/home/u/.local/bin/claude' --session-id "));
    EXPECT_TRUE(terminalSession->terminalSessionActive());
    EXPECT_TRUE(named("terminalBox")->isVisibleTo(view));
    EXPECT_EQ(text("terminalLabel"), "Terminal: parlovox");
    EXPECT_FALSE(named("micHint")->isVisibleTo(view));
    click("backChannelSwitch");
    EXPECT_FALSE(settings->terminalBackChannelEnabled());
    EXPECT_FALSE(terminalSession->terminalMonitorEnabled());
    click("disconnectTerminalButton");
    EXPECT_FALSE(terminalSession->terminalSessionActive());
    EXPECT_FALSE(named("terminalBox")->isVisibleTo(view));
}

TEST_F(ClaudeWindowTest, OpeningATerminalWithoutAFolderAsksForOne)
{
    showWindow();
    named<QToolButton>("newSessionButton")->click();
    chosenFolder = "/home/user/code/other";
    click("openTerminalButton");
    ASSERT_EQ(terminal.started.size(), 1);
    EXPECT_EQ(terminal.started[0].directory, chosenFolder);
    EXPECT_EQ(named<QLineEdit>("repoPathField")->text(), chosenFolder);
    EXPECT_FALSE(view->showStartSession());
    EXPECT_FALSE(named("folderHint")->isVisibleTo(view));
}

TEST_F(ClaudeWindowTest, WithoutClaudeCodeTheWindowShowsTheInstallHint)
{
    claudeProgram.reset();
    showWindow();
    named<QToolButton>("newSessionButton")->click();
    named<QLineEdit>("repoPathField")->setText("/home/user/code/parlovox");
    click("openTerminalButton");
    EXPECT_TRUE(terminal.started.isEmpty());
    EXPECT_FALSE(named("terminalBox")->isVisibleTo(view));
    ASSERT_TRUE(waitFor([&] {
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view) && label->text().contains("Claude Code nicht gefunden. Bitte zuerst installieren:"))
                return true;
        return false;
    }));
}

TEST_F(ClaudeWindowTest, MicrophoneButtonStartsAndFinishesSpokenInput)
{
    showWindow();
    connectToFakeDaemon();
    send("session_update", session("A-1", "running", 30, {}));
    ASSERT_TRUE(waitFor([&] { return client->sessions().size() == 1; }));
    auto* mic = named<QPushButton>("micButton");
    EXPECT_EQ(mic->text(), "MIKROFON");
    EXPECT_EQ(text("micHint"), "Starte erst eine Terminal Session");
    mic->click();
    ASSERT_TRUE(voiceInput->speechEngine().isListening());
    EXPECT_EQ(mic->text(), "HOERT ZU...");
    EXPECT_FALSE(named("micHint")->isVisibleTo(view));
    recognizers.newest->say("lies die README");
    EXPECT_EQ(text("recognizedText"), "lies die README");
    mic->click();
    ASSERT_FALSE(conversation->conversationEntries().isEmpty());
    EXPECT_EQ(conversation->conversationEntries().last().text, "lies die README");
    ASSERT_TRUE(waitFor([&] { return daemon->commandTypes().contains("send_input"); }));
}

// Pictures of the window, at the current scale (run again with QT_SCALE_FACTOR=2).
TEST_F(ClaudeWindowTest, Screenshots)
{
    QDir().mkpath(SCREENSHOT_DIR);
    showWindow();
    const QString suffix = host->devicePixelRatioF() > 1.5 ? QStringLiteral("@2x.png") : QStringLiteral(".png");
    const auto save = [&](const char* name) {
        ASSERT_TRUE(settleWidget(host.get())) << name;
        const QString path = QStringLiteral(SCREENSHOT_DIR "/") + QLatin1String(name) + suffix;
        EXPECT_TRUE(host->grab().save(path)) << path.toStdString();
    };
    save("claude-window-offline");

    connectToFakeDaemon();
    daemon->send("command_result", QJsonDocument(QJsonArray{
        session("A-1", "running", 125, {{"Read", 3}, {"Edit", 7}, {"Bash", 1}, {"Grep", 5}}),
        session("B-2", "completed", 900, {{"Read", 2}}, "Update the changelog"),
    }).toJson(QJsonDocument::Compact));
    send("command_result", {{"devices", QJsonArray{"Wohnzimmer", "Kopfhörer"}}, {"tts_enabled", "true"}});
    send("conversation_state", {{"session_id", "A-1"},
                                {"state", QJsonObject{{"type", "waiting_for_input"}, {"question", "Soll ich die Migration jetzt ausführen?"},
                                                      {"options", QJsonArray{"Ja", "Nein", "Später"}}}}});
    for (const auto& [level, message] : QList<QPair<QString, QString>>{{"INFO", "Session A-1 started in parlovox"},
                                                                     {"TOOL", "Tool: Read — src/login.ts"},
                                                                     {"WARN", "Slow response (4.2 s)"},
                                                                     {"ERROR", "Bash exited with code 1"},
                                                                     {"CMD", "npm test"}})
        send("log_entry", {{"timestamp", iso(clock.now())}, {"level", level}, {"message", message}});
    ASSERT_TRUE(waitFor([&] { return client->logEntries().size() == 5 && client->sessions().size() == 2; }));
    save("claude-window-online");
}
