/*
 * Tests TerminalSessionController, which launches the claude program in a tmux pane, watches its
 * output and routes spoken input. The tests cover quoting of the launch command, the session's
 * start and stop with the output monitor starting three seconds later, whether spoken text goes
 * into the terminal or to the daemon, and how monitor events become speech, conversation state and
 * transcript lines. The ControllerTest fixture builds on ClaudeFixture's fake terminal automation,
 * clock, log, settings and daemon, and records every conversation state and question as they
 * change. Time moves only through clock.advance, and settle() delivers queued replies before each
 * assertion.
 */
#include "ClaudeTestFixture.h"
#include "claude/TerminalOutputMonitor.h"
#include "common/TypedTextCleaner.h"
#include "tests/support/TableTests.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Event = TerminalOutputEvent;
using Status = TerminalAutomation::Reply::Status;
using Speaker = AppConversationEntry::Speaker;

namespace {

// Runs four rounds of event processing, so a queued reply whose handler queues further work is
// also finished before the test checks the result.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The terminal session of the Claude side; the conversation's changes are
// recorded, and what goes to the daemon is read from a FakeDaemon (connected
// by the tests that look at it: the connection keeps a reconnect timer).
class ControllerTest : public ClaudeFixture {
protected:
    // Records the state after every change, so a test can compare the whole sequence and not just
    // the final state. A question is recorded only while lastQuestion is set, so clearing it adds
    // nothing.
    ControllerTest()
    {
        QObject::connect(conversation.get(), &ClaudeConversation::conversationStateChanged,
                         [this] { states.append(conversation->conversationState()); });
        QObject::connect(conversation.get(), &ClaudeConversation::lastQuestionChanged, [this] {
            if (conversation->lastQuestion())
                questions.append(*conversation->lastQuestion());
        });
    }

    // The default folder holds an apostrophe and a space, so every test that starts a session also
    // exercises the quoting of the path. settle() lets the fake's start reply arrive before the
    // test looks.
    void startSession(const QString& path = QStringLiteral("/home/u/team's repo"))
    {
        controller.startTerminalSession(path);
        settle();
    }

    const QList<AppConversationEntry>& entries() const { return conversation->conversationEntries(); }
    // Yields an empty string when "parameters" is not an object or the key is not a JSON string. A
    // value sent as a bool or number therefore compares as "".
    static QString parameter(const QJsonObject& command, const char* key)
    {
        return command.value("parameters").toObject().value(key).toString();
    }
    // The "text" of every "speak" command, in order.
    QStringList spoken()
    {
        // Reads every "speak" command the FakeDaemon received, in the order they were sent.
        QStringList texts;
        for (const QJsonObject& command : sentCommands("speak"))
            texts << parameter(command, "text");
        return texts;
    }

    // Refers to the fixture's own controller, so it lives exactly as long as the fixture.
    TerminalSessionController& controller = *terminalSession;
    QList<AppConversationState> states;
    QStringList questions;
};

// The size and line count are pinned exactly. Seven line breaks make eight lines, and any change
// to the prompt's wording fails this test on purpose.
TEST(VoiceModePrompt, IsTheEightRulesInFiveHundredNineteenCharacters)
{
    const QString prompt = TerminalSessionController::voiceModeSystemPrompt();
    EXPECT_EQ(prompt.size(), 519);
    EXPECT_EQ(prompt.count('\n'), 7);
    EXPECT_TRUE(prompt.startsWith("VOICE MODE AKTIV — Der Benutzer"));
    EXPECT_TRUE(prompt.endsWith("Status-Updates kommen automatisch."));
}

// One launch-command case: the inputs to shellCommand and the exact command expected for the given
// dialect.
struct QuotingCase {
    std::string name;
    QString path;
    QString program;
    QString prompt;
    ShellQuoter::Dialect dialect;
    QString expected;
};

class ShellCommandQuoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(ShellCommandQuoting, QuotesPathAndPromptForTheShell)
{
    const QuotingCase& c = GetParam();
    // The session id is passed as the literal "ID". The expected strings show it unquoted after
    // --session-id.
    EXPECT_EQ(TerminalSessionController::shellCommand(c.path, c.program, "ID", c.prompt, c.dialect), c.expected);
}

using Dialect = ShellQuoter::Dialect;
// In posix, the path and program go in single quotes, and an apostrophe becomes '\'' (close,
// escaped quote, reopen), so "/team's repo" turns into '/team'\''s repo'. The prompt goes in
// double quotes with backslash, double quote, $ and backquote escaped. In fish, an apostrophe and
// a backslash inside single quotes are escaped with a backslash. Backquotes stay bare inside
// fish's double quotes.
INSTANTIATE_TEST_SUITE_P(Cases, ShellCommandQuoting,
    ::testing::Values(
        QuotingCase{"posix plain", "/r", "/b/claude", "p", Dialect::posix,
                    "cd '/r' && '/b/claude' --session-id ID --append-system-prompt \"p\""},
        QuotingCase{"posix apostrophe in path", "/team's repo", "/b/claude", "p", Dialect::posix,
                    "cd '/team'\\''s repo' && '/b/claude' --session-id ID --append-system-prompt \"p\""},
        QuotingCase{"posix prompt specials", "/r", "/b/claude", "a\\b \"q\" $HOME `id`", Dialect::posix,
                    "cd '/r' && '/b/claude' --session-id ID --append-system-prompt \"a\\\\b \\\"q\\\" \\$HOME \\`id\\`\""},
        QuotingCase{"fish apostrophe and backslash in path", "/team's \\repo", "/b/claude", "p", Dialect::fish,
                    "cd '/team\\'s \\\\repo' && '/b/claude' --session-id ID --append-system-prompt \"p\""},
        QuotingCase{"fish leaves backquotes alone", "/r", "/b/claude", "a\\b \"q\" $HOME `id`", Dialect::fish,
                    "cd '/r' && '/b/claude' --session-id ID --append-system-prompt \"a\\\\b \\\"q\\\" \\$HOME `id`\""},
        QuotingCase{"posix program in a folder with an apostrophe and spaces", "/r", "/home/o'neil/my bin/claude", "p",
                    Dialect::posix,
                    "cd '/r' && '/home/o'\\''neil/my bin/claude' --session-id ID --append-system-prompt \"p\""},
        QuotingCase{"fish program in a folder with an apostrophe", "/r", "/home/o'neil/bin/claude", "p", Dialect::fish,
                    "cd '/r' && '/home/o\\'neil/bin/claude' --session-id ID --append-system-prompt \"p\""}),
    CaseName());

// A carriage return, the control characters U+0015 and U+0003, or the bidi override U+202E in the
// path or the program makes shellCommand give no command at all, in both dialects.
TEST(ShellCommandQuoting, RefusesAPathThatCannotBeTypedSafely)
{
    for (const Dialect dialect : {Dialect::posix, Dialect::fish}) {
        EXPECT_FALSE(TerminalSessionController::shellCommand(QString::fromUtf16(u"/r\u0015x\rtouch pwned"), "/b/claude", "ID", "p", dialect));
        EXPECT_FALSE(TerminalSessionController::shellCommand(QString::fromUtf16(u"/r\u202Ex"), "/b/claude", "ID", "p", dialect));
        EXPECT_FALSE(TerminalSessionController::shellCommand("/r", QString::fromUtf16(u"/b\u0003in/claude"), "ID", "p", dialect));
    }
}

// The fake's default start reply names pane "%1". The id must be an uppercase UUID, and the tmux
// session name is a fixed prefix plus its first eight characters. The command must equal
// shellCommand in the posix dialect with the voice-mode prompt.
TEST_F(ControllerTest, StartingOpensTheSessionAndStartsTheMonitorThreeSecondsLater)
{
    controller.setTTS(true);
    startSession();

    const QString id = *controller.terminalSessionId();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch());
    ASSERT_EQ(terminal.started.size(), 1);
    EXPECT_EQ(terminal.started[0].sessionName, "parlovox-" + id.left(8));
    EXPECT_EQ(terminal.started[0].directory, "/home/u/team's repo");
    EXPECT_EQ(terminal.started[0].environment, QStringList{"CLAUDE_CODE_NO_FLICKER=0"});
    EXPECT_EQ(terminal.started[0].command,
              TerminalSessionController::shellCommand("/home/u/team's repo", *claudeProgram, id,
                                                      TerminalSessionController::voiceModeSystemPrompt(), Dialect::posix));
    EXPECT_TRUE(log.contains("[APP] Starting terminal session: id=" + id.left(8) + ", repo=/home/u/team's repo"));
    EXPECT_TRUE(log.contains("[APP] Terminal window ID captured: %1"));
    EXPECT_EQ(controller.terminalWindowID(), QStringLiteral("%1"));
    EXPECT_TRUE(controller.terminalSessionActive());
    ASSERT_FALSE(entries().isEmpty());
    EXPECT_EQ(entries().last().text, "Terminal Session gestartet in team's repo");
    EXPECT_EQ(entries().last().speaker, Speaker::system);

    // The monitor starts exactly at 3000 ms. At 2999 ms there is none yet, and one more
    // millisecond creates it already running on the session's pane.
    clock.advance(2999ms);
    EXPECT_EQ(controller.terminalOutputMonitor(), nullptr);
    clock.advance(1ms);
    ASSERT_NE(controller.terminalOutputMonitor(), nullptr);
    EXPECT_TRUE(controller.terminalOutputMonitor()->isRunning());
    EXPECT_EQ(controller.terminalOutputMonitor()->windowID(), QStringLiteral("%1"));
    EXPECT_TRUE(log.contains("[APP] Starting monitor with windowID=%1"));
    EXPECT_EQ(entries().last().text, "Terminal Monitor gestartet");
}

// A second start with pane "%2" while a monitor runs on "%1".
TEST_F(ControllerTest, StartingAgainMovesTheMonitorToTheNewPane)
{
    controller.setTTS(true);
    startSession();
    clock.advance(3s);
    ASSERT_NE(controller.terminalOutputMonitor(), nullptr);

    terminal.startReply = FakeTerminalAutomation::ok("%2");
    startSession();
    // The old pane is no longer read while the new session starts up.
    EXPECT_EQ(controller.terminalOutputMonitor(), nullptr);
    clock.advance(3s);
    ASSERT_NE(controller.terminalOutputMonitor(), nullptr);
    EXPECT_EQ(controller.terminalOutputMonitor()->windowID(), QStringLiteral("%2"));
    // No "already running" message shows the old monitor was discarded and a new one was made. The
    // first poll then reads "%2".
    EXPECT_FALSE(log.contains("[APP] Monitor already running"));
    clock.advance(TerminalOutputMonitor::pollInterval);
    settle();
    ASSERT_FALSE(terminal.readTargets.isEmpty());
    EXPECT_EQ(terminal.readTargets.last(), QStringLiteral("%2"));
}

// One way the tmux start can fail, the log lines it must produce, and the transcript line it must
// leave.
struct StartFailureCase {
    std::string name;
    TerminalAutomation::Reply reply;
    QStringList logged;
    QString entry;  // the transcript's last line
};

class StartFailures : public ControllerTest, public ::testing::WithParamInterface<StartFailureCase> {};

// After each failure, no window id is kept, the session is inactive, and no timer is left pending,
// so no monitor appears three seconds later.
TEST_P(StartFailures, AreLoggedShownAndLeaveNoActiveSession)
{
    controller.setTTS(true);
    terminal.startReply = GetParam().reply;
    startSession();
    for (const QString& line : GetParam().logged)
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    EXPECT_FALSE(controller.terminalWindowID());
    EXPECT_FALSE(controller.terminalSessionActive());
    ASSERT_FALSE(entries().isEmpty());
    EXPECT_EQ(entries().last().text, GetParam().entry);
    EXPECT_EQ(entries().last().speaker, Speaker::system);
    EXPECT_EQ(clock.activeTimers(), 0);
    clock.advance(3s);
    EXPECT_EQ(controller.terminalOutputMonitor(), nullptr);

    // Spoken input goes to the daemon again, not into a terminal that is not there.
    connectToFakeDaemon();
    // Gives the daemon a session, S1, for spoken input to fall back to.
    receive(line("session_update", session("S1")));
    voiceInput->sendVoiceInput("hallo");
    settle();
    EXPECT_TRUE(terminal.typed.isEmpty());
    // Exactly one send_input command and nothing typed shows the failed start left no terminal
    // route behind.
    EXPECT_EQ(sentCommands("send_input").size(), 1);
}

// launchFailed is logged as a failure to run tmux, while failed and targetMissing are logged as
// tmux errors. A failed reply with empty text shows its exit code instead, so exit code 2 becomes
// "exit 2". The "duplicate session" case also logs the window-id parse warning for the empty
// output.
INSTANTIATE_TEST_SUITE_P(Cases, StartFailures,
    ::testing::Values(
        StartFailureCase{"tmux missing", FakeTerminalAutomation::failure(Status::launchFailed, "No such file"),
                         {"[APP] Failed to run terminal tmux command: No such file"},
                         "Terminal Session konnte nicht gestartet werden: No such file"},
        StartFailureCase{"tmux error", FakeTerminalAutomation::failure(Status::failed, "duplicate session: x"),
                         {"[APP] WARNING: Could not parse window ID from: ''", "[APP] Terminal tmux error: duplicate session: x"},
                         "Terminal Session konnte nicht gestartet werden: duplicate session: x"},
        StartFailureCase{"error without text", FakeTerminalAutomation::failure(Status::failed, "", 2),
                         {"[APP] Terminal tmux error: "}, "Terminal Session konnte nicht gestartet werden: exit 2"},
        StartFailureCase{"pane gone before the command was typed",
                         FakeTerminalAutomation::failure(Status::targetMissing, "can't find pane: %7"),
                         {"[APP] Terminal tmux error: can't find pane: %7"},
                         "Terminal Session konnte nicht gestartet werden: can't find pane: %7"}),
    CaseName());

// An answer that is not a pane id is logged trimmed, without its line break. The session still
// counts as active, and the monitor starts with no window, logged as nil.
TEST_F(ControllerTest, AnOddAnswerLeavesTheSessionRunningWithoutAWindow)
{
    controller.setTTS(true);
    terminal.startReply = FakeTerminalAutomation::ok("window 3\n");
    startSession();
    EXPECT_TRUE(log.contains("[APP] WARNING: Could not parse window ID from: 'window 3'"));
    EXPECT_FALSE(controller.terminalWindowID());
    EXPECT_TRUE(controller.terminalSessionActive());
    clock.advance(3s);
    ASSERT_NE(controller.terminalOutputMonitor(), nullptr);
    EXPECT_TRUE(log.contains("[APP] Starting monitor with windowID=nil"));
}

// When the start reply carries an attach command, which happens when no terminal window was
// opened, the transcript's last system line tells the user how to connect.
TEST_F(ControllerTest, ASessionWithoutAWindowTellsHowToAttach)
{
    TerminalAutomation::Reply reply = FakeTerminalAutomation::ok("%4");
    reply.attachCommand = "tmux attach -t parlovox-X";
    terminal.startReply = reply;
    startSession();
    EXPECT_TRUE(controller.terminalSessionActive());
    ASSERT_FALSE(entries().isEmpty());
    EXPECT_EQ(entries().last().text, "Kein Terminalfenster geöffnet; verbinden mit: tmux attach -t parlovox-X");
    EXPECT_EQ(entries().last().speaker, Speaker::system);
}

// holdStarts makes the fake keep each start's reply callback, so the test decides when and in what
// order the replies arrive.
TEST_F(ControllerTest, ALateAnswerToAnEarlierStartChangesNothing)
{
    controller.setTTS(true);
    terminal.holdStarts = true;
    controller.startTerminalSession("/r/one");
    controller.startTerminalSession("/r/two");
    ASSERT_EQ(terminal.heldStarts.size(), 2);

    // The newer start answers first. Two seconds later, both a failure and a success arrive for
    // the older start, and neither may change the window id, the active flag or the transcript.
    terminal.heldStarts[1](FakeTerminalAutomation::ok("%2"));
    clock.advance(2s);
    const qsizetype before = entries().size();
    terminal.heldStarts[0](FakeTerminalAutomation::failure(Status::failed, "duplicate session"));
    terminal.heldStarts[0](FakeTerminalAutomation::ok("%1"));
    EXPECT_TRUE(controller.terminalSessionActive());
    EXPECT_EQ(controller.terminalWindowID(), QStringLiteral("%2"));
    EXPECT_EQ(entries().size(), before);
    // The newer session's monitor starts on its own schedule, on its own pane.
    clock.advance(1s);
    ASSERT_NE(controller.terminalOutputMonitor(), nullptr);
    EXPECT_EQ(controller.terminalOutputMonitor()->windowID(), QStringLiteral("%2"));
}

// Stopping clears the id, path and window id, removes the monitor, and leaves no timer running.
TEST_F(ControllerTest, StoppingForgetsTheSessionAndStopsTheMonitor)
{
    controller.setTTS(true);
    startSession();
    clock.advance(3s);
    ASSERT_NE(controller.terminalOutputMonitor(), nullptr);

    controller.stopTerminalSession();
    EXPECT_EQ(controller.terminalOutputMonitor(), nullptr);
    EXPECT_FALSE(controller.terminalSessionActive());
    EXPECT_FALSE(controller.terminalSessionId());
    EXPECT_FALSE(controller.terminalRepoPath());
    EXPECT_FALSE(controller.terminalWindowID());
    EXPECT_EQ(entries().last().text, "Terminal Session beendet");
    EXPECT_EQ(clock.activeTimers(), 0);
}

// With no claude program found, no tmux start happens. The install hint becomes the transcript's
// last line and an error is logged.
TEST_F(ControllerTest, WithoutClaudeCodeNoTerminalOpensAndTheWindowSaysHowToInstall)
{
    claudeProgram.reset();
    startSession();
    EXPECT_TRUE(terminal.started.isEmpty());
    EXPECT_FALSE(controller.terminalSessionActive());
    EXPECT_FALSE(controller.terminalSessionId());
    ASSERT_FALSE(entries().isEmpty());
    EXPECT_EQ(entries().last().text, ClaudeExecutableLocator::notFoundHint());
    EXPECT_TRUE(entries().last().text.startsWith("Claude Code nicht gefunden. Bitte zuerst installieren:\nnpm install -g "));
    EXPECT_TRUE(log.contains("[APP] ERROR: Claude Code not found on PATH or in ~/.local/bin"));
}

// Disconnecting lets go of the session, not of Claude Code's work in it: the
// transcript says how to come back while the session still runs.
TEST_F(ControllerTest, DisconnectingTellsHowToComeBackWhileTheSessionRuns)
{
    // The check runs twice, first with the fake's tmux session still alive after the stop, then
    // with it ended. The controller learns this asynchronously, hence waitFor. Only a live session
    // adds an attach line after "Terminal Session beendet".
    for (const bool running : {true, false}) {
        terminal.sessionsKeepRunning = running;
        startSession();
        const QString name = TerminalSessionController::sessionName(*controller.terminalSessionId());
        controller.stopTerminalSession();
        const QString attach = "Claude Code läuft weiter in der tmux-Sitzung " + name + " – zurück mit: tmux attach -t " + name;
        if (running) {
            ASSERT_TRUE(waitFor([&] { return entries().last().text == attach; })) << entries().last().text.toStdString();
            EXPECT_EQ(entries()[entries().size() - 2].text, "Terminal Session beendet");
            EXPECT_TRUE(log.contains("[APP] Terminal session " + name + " keeps running; attach with: tmux attach -t " + name));
        } else {
            ASSERT_TRUE(waitFor([&] { return log.contains("[APP] Terminal session " + name + " has ended"); }));
            EXPECT_EQ(entries().last().text, "Terminal Session beendet");
        }
    }
    // Nothing to come back to when no session was connected.
    const qsizetype before = entries().size();
    // Stopping with no session adds one entry and no attach line.
    controller.stopTerminalSession();
    settle();
    EXPECT_EQ(entries().size(), before + 1);
}

// The log names all three conditions for the monitor: speech on, the back-channel setting on, and
// a session present. Here the session is missing.
TEST_F(ControllerTest, NoMonitorWithoutASession)
{
    controller.setTTS(true);
    EXPECT_EQ(controller.terminalOutputMonitor(), nullptr);
    EXPECT_TRUE(log.contains("[APP] Monitor not started: tts=true monitor=true session=false"));
}

// setTTS() with no argument toggles speech. Turning speech on with a session active starts the
// monitor at once, without the three-second wait. Each toggle sends toggle_tts, with "enabled"
// compared as the JSON string "true" or "false".
TEST_F(ControllerTest, TogglingSpeechTwiceReturnsToTheStartAndTellsTheDaemonBothTimes)
{
    connectToFakeDaemon();
    startSession();
    const bool first = controller.ttsEnabled();
    controller.setTTS();
    EXPECT_NE(controller.terminalOutputMonitor(), nullptr);
    controller.setTTS();
    EXPECT_EQ(controller.ttsEnabled(), first);
    EXPECT_EQ(controller.terminalOutputMonitor(), nullptr);
    const auto toggles = sentCommands("toggle_tts");
    ASSERT_EQ(toggles.size(), 2);
    EXPECT_EQ(parameter(toggles[0], "enabled"), "true");
    EXPECT_EQ(parameter(toggles[1], "enabled"), "false");
}

// Turning the back channel off is saved in the settings and stops the monitor with a transcript
// line. Turning it back on restarts the monitor immediately.
TEST_F(ControllerTest, TheBackChannelSwitchIsStoredAndStartsOrStopsTheMonitor)
{
    controller.setTTS(true);
    startSession();
    clock.advance(3s);
    controller.setTerminalMonitorEnabled(false);
    EXPECT_FALSE(settings->terminalBackChannelEnabled());
    // A missing key would read as false too.
    ASSERT_TRUE(temp.contains("terminalBackChannelEnabled"));
    EXPECT_EQ(temp.stored("terminalBackChannelEnabled").toBool(), false);
    EXPECT_FALSE(temp.load()->terminalBackChannelEnabled());
    EXPECT_EQ(controller.terminalOutputMonitor(), nullptr);
    EXPECT_EQ(entries().last().text, "Terminal Monitor gestoppt");

    controller.setTerminalMonitorEnabled(true);
    EXPECT_EQ(temp.stored("terminalBackChannelEnabled").toBool(), true);
    EXPECT_TRUE(temp.load()->terminalBackChannelEnabled());
    EXPECT_NE(controller.terminalOutputMonitor(), nullptr);
    // A second explicit start while a monitor runs only logs "already running".
    controller.startTerminalMonitor();
    EXPECT_TRUE(log.contains("[APP] Monitor already running"));
}

// The chosen speech device is remembered and sent to the daemon as set_tts_device with the name in
// deviceName.
TEST_F(ControllerTest, TheDeviceChoiceGoesToTheDaemon)
{
    connectToFakeDaemon();
    controller.selectSpeechDevice("default");
    EXPECT_EQ(controller.selectedSpeechDevice(), QStringLiteral("default"));
    const auto devices = sentCommands("set_tts_device");
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(parameter(devices[0], "deviceName"), "default");
}

// Even with a daemon session known, spoken text goes only into the terminal pane. It is typed
// verbatim, dashes and quotes included, and shown as the user's line.
TEST_F(ControllerTest, SpokenInputGoesToTheTerminalSessionNeverToTheDaemon)
{
    connectToFakeDaemon();
    receive(line("session_update", session("DAEMON-SESSION")));
    startSession();
    voiceInput->sendVoiceInput("-t x \"quoted\"");
    settle();
    ASSERT_EQ(terminal.typed.size(), 1);
    EXPECT_EQ(terminal.typed[0].text, "-t x \"quoted\"");
    EXPECT_EQ(terminal.typed[0].target, QStringLiteral("%1"));
    EXPECT_TRUE(sentCommands("send_input").isEmpty());
    EXPECT_EQ(entries().last().speaker, Speaker::user);
    EXPECT_TRUE(log.contains("[APP] Sending voice input to terminal: '-t x \"quoted\"'"));
}

// With no terminal session and no daemon session, spoken input is dropped with a log line. Only
// the connection's own query_status and list_sessions were sent.
TEST_F(ControllerTest, WithoutATerminalSessionSpokenInputGoesToTheFirstDaemonSession)
{
    connectToFakeDaemon();
    voiceInput->sendVoiceInput("hallo");
    EXPECT_TRUE(log.contains("[APP] No active session for voice input"));
    EXPECT_EQ(commandsBeforeBarrier(), (QStringList{"query_status", "list_sessions"}));  // only the connection's own

    // Once a daemon session exists, the text goes to it as send_input with that session's id and
    // is shown in the transcript.
    receive(line("session_update", session("S1")));
    voiceInput->sendVoiceInput("hallo");
    const auto inputs = sentCommands("send_input");
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_EQ(inputs[0].value("parameters").toObject(), (QJsonObject{{"sessionId", "S1"}, {"text", "hallo"}}));
    EXPECT_EQ(entries().last().text, "hallo");
    EXPECT_TRUE(terminal.typed.isEmpty());

    // Called directly without a session, sendVoiceInputToTerminal only logs.
    controller.sendVoiceInputToTerminal("x");
    EXPECT_TRUE(log.contains("[APP] No terminal session active, cannot send voice input"));
}

// When the pane's foreground program is a shell and not claude, the text is not typed. The refusal
// is both logged and shown.
TEST_F(ControllerTest, SpokenInputIsRefusedOnceClaudeHasLeftTheTerminal)
{
    startSession();
    terminal.foreground = "bash";
    voiceInput->sendVoiceInput("rm -rf build");
    settle();
    EXPECT_TRUE(terminal.typed.isEmpty());
    EXPECT_TRUE(log.contains("[APP] Claude is not running in the terminal (foreground: bash), voice input not sent"));
    EXPECT_EQ(entries().last().text, "Claude läuft nicht im Terminal – Eingabe nicht gesendet");
}

// One foreground program, its command line, whether spoken text is typed, and how the refusal
// names the program.
struct ForegroundCase {
    std::string name;
    QString program;
    std::optional<QStringList> arguments;  // unset: the command line cannot be read
    bool typed;
    QString logged;  // the foreground as the refusal names it
};

class ForegroundPrograms : public ControllerTest, public ::testing::WithParamInterface<ForegroundCase> {};

// settle() runs twice so the foreground check and any argument lookup it queues both finish before
// counting typed input.
TEST_P(ForegroundPrograms, OnlyClaudeGetsTheSpokenText)
{
    const ForegroundCase& c = GetParam();
    startSession();
    terminal.foreground = c.program;
    terminal.foregroundArguments = c.arguments;
    voiceInput->sendVoiceInput("ls");
    settle();
    settle();
    EXPECT_EQ(terminal.typed.size(), c.typed ? 1 : 0);
    if (!c.typed)
        EXPECT_TRUE(log.contains("[APP] Claude is not running in the terminal (foreground: " + c.logged
                                 + "), voice input not sent"));
}

// claude itself is accepted without its arguments being read. node is accepted only when its
// script is a claude binary or the claude-code cli.js, even after an option such as --no-warnings.
// A bare REPL, another script, -e or -r, and an unreadable command line are refused. The log names
// the program and the first argument that decided it, or the reason it could not be read.
INSTANTIATE_TEST_SUITE_P(Cases, ForegroundPrograms,
    ::testing::Values(
        ForegroundCase{"native claude", "claude", std::nullopt, true, ""},
        ForegroundCase{"claude through node", "node", QStringList{"node", "/usr/local/bin/claude", "--session-id", "X"}, true, ""},
        ForegroundCase{"claude package script", "node",
                       QStringList{"node", "--no-warnings", "/home/u/.npm/lib/node_modules/@anthropic-ai/claude-code/cli.js"},
                       true, ""},
        ForegroundCase{"node REPL", "node", QStringList{"node"}, false, "node"},
        ForegroundCase{"node dev server", "node", QStringList{"node", "server.js", "--port", "3000"}, false,
                       "node server.js"},
        ForegroundCase{"node with an eval", "node", QStringList{"node", "-e", "claude"}, false, "node -e"},
        ForegroundCase{"node with a preloaded claude module", "node", QStringList{"node", "-r", "claude", "app.js"}, false,
                       "node -r"},
        ForegroundCase{"node command line unreadable", "node", std::nullopt, false, "node, unknown: no foreground process"},
        ForegroundCase{"python", "python3", std::nullopt, false, "python3"}),
    CaseName());

// A failed type is logged with its exit code. typed holds only input that went through, and the
// next input still goes, so a failure does not block the queue.
TEST_F(ControllerTest, TypingFailuresAreLoggedAndTheNextInputStillGoes)
{
    startSession();
    terminal.typeFailure = FakeTerminalAutomation::failure(Status::failed, "can't write", 1);
    voiceInput->sendVoiceInput("eins");
    settle();
    EXPECT_TRUE(log.contains("[APP] tmux error (exit 1): can't write"));
    terminal.typeFailure.reset();
    voiceInput->sendVoiceInput("zwei");
    settle();
    ASSERT_EQ(terminal.typed.size(), 1);
    EXPECT_EQ(terminal.typed[0].text, "zwei");
}

// Claude Code's screen: history, then its input box between two rules and the
// status line under it.
QString claudeScreen(const QStringList& history, const QStringList& inputBox)
{
    // Both rules are 60 U+2500 characters. The status line sits below the second rule, as on a
    // real screen.
    const QString rule(60, QChar(0x2500));
    return (history + QStringList{rule} + inputBox + QStringList{rule, "  ⏵⏵ auto mode on (shift+tab to cycle)"})
        .join('\n');
}

// Claude Code writes a no-break space after its prompt sign.
QString prompt(const QString& input) { return QStringLiteral("❯\u00A0") + input; }

// Three lines of history ending in an empty one, placed above the input box in most prompt cases.
const QStringList banner{" ▐▛███▛█   Claude Code v2.1.346", "▝▜██████▀  Opus 5.5 · API Usage Billing", ""};

// A screen, the text that was typed, and whether that text should still count as waiting on the
// prompt line.
struct PromptCase {
    std::string name;
    QString screen;
    QString text;
    bool stillThere;
};

class PromptLine : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptLine, TellsWhetherTheTypedTextStillWaitsThere)
{
    const PromptCase& c = GetParam();
    // inputStillOnPromptLine is a pure function of the screen text and the typed text, so these
    // cases need no session.
    EXPECT_EQ(TerminalSessionController::inputStillOnPromptLine(c.screen, c.text), c.stillThere) << c.screen.toStdString();
}

// It is true when the whole text follows the prompt sign inside the input box. That includes an
// empty line after it, from Enter taken as a line break, a wrapped second line joined with a
// space, and the older bordered box using "> ". It is false when the line has moved into history
// above an empty prompt, when more or different text is there, when only a suffix matches, or when
// there is no prompt or no box. Whitespace-only text is also false.
INSTANTIATE_TEST_SUITE_P(Cases, PromptLine,
    ::testing::Values(
        PromptCase{"text on the input line", claudeScreen(banner, {prompt("Bitte hilf mir")}), "Bitte hilf mir", true},
        PromptCase{"Enter taken as a pasted line break", claudeScreen(banner, {prompt("Bitte hilf mir"), ""}), "Bitte hilf mir",
                   true},
        PromptCase{"long input wrapped in the box",
                   claudeScreen(banner, {prompt("Bitte lies die Datei README und fasse"), "  sie in zwei Saetzen zusammen"}),
                   "Bitte lies die Datei README und fasse sie in zwei Saetzen zusammen", true},
        PromptCase{"older box with sides", "╭──────────╮\n│ > Schnell          │\n╰──────────╯\n  ? for shortcuts", "Schnell",
                   true},
        PromptCase{"sent: shown in the history, the input line empty",
                   claudeScreen(banner + QStringList{prompt("Bitte hilf mir"), "", "● [FRAGE] Welche Variante?"}, {prompt("")}),
                   "Bitte hilf mir", false},
        PromptCase{"sent: Claude working below it",
                   claudeScreen(banner + QStringList{prompt("Schnell"), "", "✻ Crunching… (esc to interrupt)"}, {"❯"}), "Schnell",
                   false},
        PromptCase{"something else typed after it", claudeScreen(banner, {prompt("Schnell und dann weiter")}), "Schnell", false},
        PromptCase{"only the end of a longer text", claudeScreen(banner, {prompt("Ja")}), "Nein, Ja", false},
        PromptCase{"no prompt on screen", "root@vm:~# Schnell", "Schnell", false},
        PromptCase{"a shell's continuation lines, no input box",
                   "$ claude --append-system-prompt \"Regeln:\n> - kurz\"\nSchnell", "Schnell", false},
        PromptCase{"nothing typed", claudeScreen(banner, {prompt("")}), "  ", false}),
    CaseName());

// The screen still shows the text on the prompt line after it was typed with Enter.
TEST_F(ControllerTest, InputLeftOnThePromptLineGetsOneMoreEnterASecondLater)
{
    startSession();
    terminal.screen = claudeScreen(banner, {prompt("Bitte hilf mir"), ""});
    voiceInput->sendVoiceInput("Bitte hilf mir");
    settle();
    ASSERT_EQ(terminal.typed.size(), 1);

    // No read happens before enterCheckDelay. At the delay, exactly one read of "%1" happens,
    // followed by an Enter alone.
    clock.advance(TerminalSessionController::enterCheckDelay - 1ms);
    settle();
    EXPECT_TRUE(terminal.readTargets.isEmpty());
    clock.advance(1ms);
    settle();
    EXPECT_EQ(terminal.readTargets, (QList<std::optional<QString>>{QStringLiteral("%1")}));
    ASSERT_EQ(terminal.typed.size(), 2);
    EXPECT_EQ(terminal.typed[1].text, "");  // Enter alone
    EXPECT_EQ(terminal.typed[1].target, QStringLiteral("%1"));
    EXPECT_EQ(log.matching("[APP] Voice input still on Claude's prompt line, pressing Enter again").size(), 1);

    // Still there afterwards: no second try.
    clock.advance(10s);
    settle();
    EXPECT_EQ(terminal.typed.size(), 2);
    EXPECT_EQ(terminal.readTargets.size(), 1);
}

// The screen is read, but the foreground check fails after it, so no Enter is typed into the
// shell.
TEST_F(ControllerTest, EnterIsNotPressedAgainOnceClaudeHasLeftTheTerminal)
{
    startSession();
    terminal.screen = claudeScreen(banner, {prompt("Bitte hilf mir"), ""});
    voiceInput->sendVoiceInput("Bitte hilf mir");
    settle();
    ASSERT_EQ(terminal.typed.size(), 1);
    terminal.foreground = "bash";
    clock.advance(TerminalSessionController::enterCheckDelay);
    settle();
    EXPECT_EQ(terminal.readTargets.size(), 1);
    EXPECT_EQ(terminal.typed.size(), 1);
    EXPECT_TRUE(log.contains("[APP] Claude is not running in the terminal (foreground: bash), Enter not pressed"));
}

// Spoken text, the text expected to be typed after cleaning, and the log line the cleaning
// produces.
struct CleanedInputCase {
    std::string name;
    QString spoken;
    QString typed;  // empty: nothing typed
    QString logged;
};

class CleanedInput : public ControllerTest, public ::testing::WithParamInterface<CleanedInputCase> {};

// The typed text and the transcript line both use the cleaned text. When nothing is left, nothing
// is typed and no entry is added.
TEST_P(CleanedInput, OnlyTheCleanedTextIsTypedAndShown)
{
    const CleanedInputCase& c = GetParam();
    startSession();
    const qsizetype entriesBefore = entries().size();
    voiceInput->sendVoiceInput(c.spoken);
    settle();
    EXPECT_TRUE(log.contains(c.logged)) << log.lines().join('\n').toStdString();
    if (c.typed.isEmpty()) {
        EXPECT_TRUE(terminal.typed.isEmpty());
        EXPECT_EQ(entries().size(), entriesBefore);
        return;
    }
    ASSERT_EQ(terminal.typed.size(), 1);
    EXPECT_EQ(terminal.typed[0].text, c.typed);
    EXPECT_EQ(entries().last().text, c.typed);
}

// "\n" and "\r\n" each count as one line break, so the first case reports 2. The second removes
// U+0003, ESC, U+0015 and U+202E, four in all, while the printable "[2~" after ESC stays, leaving
// "ab[2~cde".
INSTANTIATE_TEST_SUITE_P(Cases, CleanedInput,
    ::testing::Values(
        CleanedInputCase{"line breaks become spaces", "Erste Zeile\nzweite\r\ndritte", "Erste Zeile zweite dritte",
                         "[APP] Voice input cleaned: 2 line break(s) made spaces, 0 control or format character(s) removed"},
        CleanedInputCase{"keys and bidi removed", QString::fromUtf16(u"ab\u0003\u001b[2~c\u0015d\u202Ee"), "ab[2~cde",
                         "[APP] Voice input cleaned: 0 line break(s) made spaces, 4 control or format character(s) removed"},
        CleanedInputCase{"nothing left", QString::fromUtf16(u"\u0003\r\n"), "",
                         "[APP] Voice input empty after cleaning, nothing sent"}),
    CaseName());

// Each path contains a control character or a bidi override. The log shows the path in visible
// form, and no tmux start or session id results.
TEST_F(ControllerTest, AFolderNameWithControlCharactersStartsNoSession)
{
    for (const QString& path : {QString::fromUtf16(u"/home/u/a\u0015touch pwned\rb"), QString::fromUtf16(u"/home/u/\u202Etxt.sh")}) {
        startSession(path);
        EXPECT_TRUE(terminal.started.isEmpty());
        EXPECT_FALSE(controller.terminalSessionActive());
        EXPECT_FALSE(controller.terminalSessionId());
        EXPECT_TRUE(log.contains("[APP] Folder name cannot be typed into a shell safely, terminal session not started: "
                                 + TypedTextCleaner::visible(path)));
    }
}

// The fake pane runs fish. The path x\'... is typed as 'x\\\'...', with the backslash and the
// apostrophe each escaped inside single quotes.
TEST_F(ControllerTest, TheCommandIsQuotedForTheShellThePaneRuns)
{
    terminal.sessionShell = "fish";
    startSession("/home/u/x\\'; touch pwned #");
    ASSERT_EQ(terminal.started.size(), 1);
    EXPECT_TRUE(terminal.started[0].command.startsWith("cd '/home/u/x\\\\\\'; touch pwned #' && '/home/u/.local/bin/claude' "))
        << terminal.started[0].command.toStdString();

    // For tcsh there is no quoting dialect. The fake still records a start, but with an empty
    // command, and the session stays inactive with "no command for tcsh" as the reason.
    terminal.sessionShell = "tcsh";
    startSession();
    ASSERT_EQ(terminal.started.size(), 2);
    EXPECT_TRUE(terminal.started[1].command.isEmpty());
    EXPECT_FALSE(controller.terminalSessionActive());
    EXPECT_EQ(entries().last().text, "Terminal Session konnte nicht gestartet werden: no command for tcsh");
}

// screen unset means the fake's pane is gone. readFailure makes reading the screen fail.
struct AfterEnterCase {
    std::string name;
    std::optional<QString> screen;
    std::optional<TerminalAutomation::Reply> readFailure;
};

class NoSecondEnter : public ControllerTest, public ::testing::WithParamInterface<AfterEnterCase> {};

// In every case, one read happens and no second Enter follows. The next input is then typed as
// usual, so the prompt check always releases the queue.
TEST_P(NoSecondEnter, WhenTheInputWentOrThePromptCannotBeRead)
{
    startSession();
    terminal.screen = GetParam().screen;
    terminal.readFailure = GetParam().readFailure;
    voiceInput->sendVoiceInput("Schnell");
    settle();
    clock.advance(TerminalSessionController::enterCheckDelay);
    settle();
    EXPECT_EQ(terminal.readTargets.size(), 1);
    ASSERT_EQ(terminal.typed.size(), 1);
    EXPECT_FALSE(log.contains("pressing Enter again"));

    // The next input is typed as usual.
    voiceInput->sendVoiceInput("Weiter");
    settle();
    ASSERT_EQ(terminal.typed.size(), 2);
    EXPECT_EQ(terminal.typed[1].text, "Weiter");
}

INSTANTIATE_TEST_SUITE_P(Cases, NoSecondEnter,
    ::testing::Values(
        AfterEnterCase{"sent", claudeScreen(banner + QStringList{prompt("Schnell"), "", "● Erledigt."}, {prompt("")}), std::nullopt},
        AfterEnterCase{"pane gone", std::nullopt, std::nullopt},
        AfterEnterCase{"read failed", claudeScreen(banner, {prompt("Schnell")}),
                       FakeTerminalAutomation::failure(Status::launchFailed, "timed out after 5000 ms")}),
    CaseName());

// "zwei" is held until the prompt check for "eins" finishes. After it, the order is "eins", the
// extra Enter, then "zwei".
TEST_F(ControllerTest, TheNextInputWaitsUntilThePromptWasChecked)
{
    startSession();
    terminal.screen = claudeScreen(banner, {prompt("eins")});
    voiceInput->sendVoiceInput("eins");
    voiceInput->sendVoiceInput("zwei");
    settle();
    ASSERT_EQ(terminal.typed.size(), 1);  // "zwei" would land behind a stuck "eins"

    clock.advance(TerminalSessionController::enterCheckDelay);
    settle();
    settle();
    QStringList texts;
    for (const auto& typed : terminal.typed)
        texts << typed.text;
    EXPECT_EQ(texts, (QStringList{"eins", "", "zwei"}));
}

// One monitor event and the speech, single state change, speaker and transcript text it must
// produce.
struct EventCase {
    std::string name;
    Event event;
    QString spoken;
    AppConversationState state;
    Speaker speaker;
    QString entry;
};

class MonitorEvents : public ControllerTest, public ::testing::WithParamInterface<EventCase> {};

// The event is handed over directly, with no session or monitor. It must give exactly one speak
// command, one state and one entry tagged with the tool name "Monitor". Only question events set
// the last question.
TEST_P(MonitorEvents, AreSpokenStoredAndWritten)
{
    const EventCase& c = GetParam();
    connectToFakeDaemon();
    controller.handleMonitorEvent(c.event);
    EXPECT_EQ(spoken(), QStringList{c.spoken});
    EXPECT_EQ(states, QList<AppConversationState>{c.state});
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(entries()[0].speaker, c.speaker);
    EXPECT_EQ(entries()[0].text, c.entry);
    EXPECT_EQ(entries()[0].toolName, QStringLiteral("Monitor"));
    EXPECT_EQ(questions, c.event.kind == Event::Kind::question ? QStringList{c.event.text} : QStringList{});
}

// A tool name is added to both the speech and the entry. Options are spoken numbered after the
// question, giving "Welche?. Optionen: 1, A. 2, B.". An error's text is cut to its first 60
// characters in the speech, the state and the entry alike.
INSTANTIATE_TEST_SUITE_P(Cases, MonitorEvents,
    ::testing::Values(
        EventCase{"processing", Event::processing(), "Bin dran.", AppConversationState::processing(), Speaker::system,
                  "Claude arbeitet"},
        EventCase{"processing with tool", Event::processing("Bash"), "Bin dran. Bash.", AppConversationState::processing(),
                  Speaker::system, "Claude arbeitet (Bash)"},
        EventCase{"question", Event::question("Weiter?", {}), "Weiter?", AppConversationState::waitingForInput("Weiter?", {}),
                  Speaker::claude, "Weiter?"},
        EventCase{"question with options", Event::question("Welche?", {"A", "B"}), "Welche?. Optionen: 1, A. 2, B.",
                  AppConversationState::waitingForInput("Welche?", {"A", "B"}), Speaker::claude, "Welche?"},
        EventCase{"error cut to 60", Event::error(QString(100, 'e')), "Fehler: " + QString(60, 'e'),
                  AppConversationState::error(QString(60, 'e')), Speaker::system, "Fehler: " + QString(60, 'e')},
        EventCase{"completed", Event::completed(), "Fertig.", AppConversationState::completed("Fertig"), Speaker::system,
                  "Claude ist fertig"}),
    CaseName());

// From start to end through the real monitor: the first poll takes the screen as a baseline, and
// inputSent marks the user's input. The next poll finds the appended question line, parses its two
// numbered options, and it reaches the daemon as speech.
TEST_F(ControllerTest, TheMonitorsEventsReachTheDaemonAsSpeech)
{
    connectToFakeDaemon();
    controller.setTTS(true);
    terminal.showLines({"> "});
    startSession();
    clock.advance(3s);
    clock.advance(TerminalOutputMonitor::pollInterval);  // baseline
    settle();
    controller.terminalOutputMonitor()->inputSent();  // the user's first input
    terminal.appendLines({"● [FRAGE] Welche Variante? 1. Schnell 2. Gründlich"});
    clock.advance(TerminalOutputMonitor::pollInterval);
    settle();
    EXPECT_EQ(spoken(), QStringList{"Welche Variante?. Optionen: 1, Schnell. 2, Gründlich."});
}

} // namespace
