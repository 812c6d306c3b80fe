/*
 * Tests the monitor against a scripted terminal and a test clock that fires the poll timer only
 * when advanced; a tick advances one poll interval and runs the event loop twice so the read it
 * starts is answered before events are checked. The first read after start only sets a baseline,
 * and nothing becomes an event until inputSent() marks the first input. Later reads are compared
 * with the previous one, and the new lines become question, error, processing and completed
 * events. The other tests cover debouncing, one completion per turn, duplicates, failed reads,
 * redrawn screens, log throttling and restarting.
 */
#include "claude/TerminalOutputMonitor.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTerminalAutomation.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Event = TerminalOutputEvent;
using Status = TerminalAutomation::Reply::Status;

// Lets gtest print an event in its rendered form when an expectation on events fails.
void PrintTo(const TerminalOutputEvent& event, std::ostream* os) { *os << event.rendered().toStdString(); }

namespace {

// This three-line start screen is shown before start(), so every baseline in these tests begins
// from it.
const QStringList prompt{"Welcome to Claude Code", "", "> "};

class MonitorTest : public ::testing::Test {
protected:
    MonitorTest()
    {
        // Events are only appended, so tests can compare the whole list for both order and count.
        monitor.onEvent = [this](const Event& event) { events.append(event); };
        terminal.showLines(prompt);
        monitor.start();
    }

    // One timer tick and the read it starts.
    void tick(std::chrono::milliseconds by = TerminalOutputMonitor::pollInterval)
    {
        clock.advance(by);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Baseline from the current screen, then the user's first input.
    void baseline()
    {
        tick();
        ASSERT_TRUE(events.isEmpty());
        // Before this call any change only moves the baseline, as the start-up test shows.
        monitor.inputSent();
    }
    void output(const QStringList& lines, std::chrono::milliseconds after = TerminalOutputMonitor::pollInterval)
    {
        terminal.appendLines(lines);
        tick(after);
    }

    LogCapture log;
    FakeClock clock;
    FakeTerminalAutomation terminal;
    // Every read is aimed at the pane target given here, which the first test checks against the
    // targets the terminal recorded.
    TerminalOutputMonitor monitor{terminal, clock, QStringLiteral("%7")};
    QList<Event> events;
};

TEST_F(MonitorTest, TheFirstScreenOnlySetsTheBaselineWhateverItShows)
{
    // The 3 prompt lines plus these 4 make the 7 lines in the baseline log; none of the markers
    // count because no input was sent.
    terminal.appendLines({"[FRAGE] Welche Variante? 1. A 2. B", "[FERTIG]", "error: boom", "Bash(ls)"});
    tick();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(log.contains("[MONITOR] Baseline set (7 lines)"));
    EXPECT_EQ(terminal.readTargets, QList<std::optional<QString>>{QStringLiteral("%7")});
    // The 2.5s in the start log is the poll interval each tick advances by default.
    EXPECT_TRUE(log.contains("[MONITOR] Starting terminal output monitor (interval: 2.5s, windowID: %7)"));
}

struct AnalysisCase {
    std::string name;
    QStringList newLines;
    QList<Event> expected;
};

// Each table case runs in a fresh fixture: baseline, first input, then all its lines appended
// before a single poll.
class MonitorAnalysis : public MonitorTest, public ::testing::WithParamInterface<AnalysisCase> {};

TEST_P(MonitorAnalysis, NewLinesBecomeEvents)
{
    baseline();
    output(GetParam().newLines);
    EXPECT_EQ(events, GetParam().expected);
}

// A 9-character marker plus 100 characters: the error keeps 80 characters after the marker, while
// the fatal case keeps 80 of the whole line, 7 for the prefix and 73 after it.
const QString longError = QString("[FEHLER] ") + QString(100, 'x');

INSTANTIATE_TEST_SUITE_P(Cases, MonitorAnalysis,
    ::testing::Values(
        AnalysisCase{"question with inline options",
                     {"● [FRAGE] Welche Variante? 1. Schnell 2. Gründlich", ""},
                     {Event::question("Welche Variante?", {"Schnell", "Gründlich"})}},
        AnalysisCase{"question with options on their own lines",
                     {"[FRAGE] Soll ich weitermachen?", "1. Ja", "2. Nein"},
                     {Event::question("Soll ich weitermachen?", {"Ja", "Nein"})}},
        // Digits in the options defeat the inline expression: the line expression takes over.
        AnalysisCase{"options with digits come from the lines",
                     {"[FRAGE] Welche Version?", "1. Python 3", "2. Python 2"},
                     {Event::question("Welche Version? 1. Python 3 2. Python 2", {"Python 3", "Python 2"})}},
        // What the terminal shows below the message is not part of the marker's text.
        AnalysisCase{"question ends at the blank line",
                     {"● [FRAGE] Welche? 1. A 2. B", "", "✻ Sautéed for 0s · done 1:39 AM", "───", "❯ 1. x"},
                     {Event::question("Welche?", {"A", "B"})}},
        AnalysisCase{"options after a blank line still count",
                     {"● [FRAGE] Soll ich?", "", "  1. Ja", "  2. Nein", "", "✻ done for 3s"},
                     {Event::question("Soll ich?", {"Ja", "Nein"})}},
        AnalysisCase{"error ends at the blank line", {"● [FEHLER] Datei fehlt", "", "✻ done for 0s"},
                     {Event::error("Datei fehlt")}},
        AnalysisCase{"bare question marker", {"[FRAGE]"}, {Event::question("Claude hat eine Frage", {})}},
        AnalysisCase{"bare error marker", {"● [FEHLER]"}, {Event::error("Unbekannter Fehler")}},
        AnalysisCase{"long error marker is cut to 80", {longError}, {Event::error(QString(80, 'x'))}},
        AnalysisCase{"question and done together is done", {"[FRAGE] Noch etwas?", "[FERTIG]"}, {Event::completed()}},
        AnalysisCase{"error line", {"  error: main.cpp  "}, {Event::error("error: main.cpp")}},
        AnalysisCase{"own log line is no error", {"[APP] error: main.cpp"}, {}},
        AnalysisCase{"fatal line cut to 80", {"fatal: " + QString(100, 'y')}, {Event::error("fatal: " + QString(73, 'y'))}},
        AnalysisCase{"heuristic question with options",
                     {"Welche Datei soll ich nehmen?", "1. a.txt", "2. b.txt"},
                     {Event::question("Welche Datei soll ich nehmen?", {"a.txt", "b.txt"})}},
        AnalysisCase{"options without a question", {"1. Rot", "2. Blau"}, {Event::question("Claude hat eine Frage", {"Rot", "Blau"})}},
        AnalysisCase{"a question mark alone is no question", {"Passt das so?"}, {}},
        AnalysisCase{"tool line", {"⏺ Bash(ls -la)"}, {Event::processing("Bash")}},
        AnalysisCase{"first line with a tool wins", {"Searching for x", "Edit(main.cpp)"}, {Event::processing("Grep")}},
        AnalysisCase{"table order within a line", {"Reading Edit(main.cpp)"}, {Event::processing("Edit")}},
        AnalysisCase{"mcp tool", {"mcp__github__list"}, {Event::processing("MCP")}},
        AnalysisCase{"processing indicator", {"... thinking"}, {Event::processing()}},
        AnalysisCase{"two plain lines are generic work", {"Some output", "more output"}, {Event::processing()}},
        AnalysisCase{"one plain line is nothing", {"Some output", "   "}, {}}),
    CaseName());

TEST_F(MonitorTest, AnAnswerWrittenAboveARedrawnInputLineIsNew)
{
    terminal.showLines({"❯ Bitte hilf mir", "", "✻ Thinking", "", "───", "❯ ", "───"});
    baseline();
    // The spinner and input lines are overwritten by the answer and drawn again below it.
    terminal.showLines({"❯ Bitte hilf mir", "", "● [FRAGE] Welche Variante? 1. Schnell 2. Gründlich", "",
                        "✻ Crunched for 0s", "", "───", "❯ ", "───"});
    // The screen goes from 7 to 9 lines and 7 count as new: every line from the answer's row to
    // the end, the unchanged blank line included.
    tick();
    EXPECT_EQ(events, QList<Event>{Event::question("Welche Variante?", {"Schnell", "Gründlich"})});
    // The blank line that stayed in place still ends the question's text.
    EXPECT_TRUE(log.contains("[MONITOR] Poll #2: CHANGED. lines 7→9, 7 new"));
}

TEST_F(MonitorTest, ProcessingIsDebouncedForThirtySeconds)
{
    baseline();
    output({"Bash(ls -la)"});
    ASSERT_EQ(events, QList<Event>{Event::processing("Bash")});

    // 10 s after the first Bash event lies inside the 30 s window, so the repeat is only logged.
    output({"Bash(ls -la)"}, 10s);
    EXPECT_EQ(events.size(), 1);
    EXPECT_TRUE(log.contains("[MONITOR] Detected processing: tool=Bash, debounced (10s/30s)"));

    output({"Read(file)"}, 25s);  // 35 s after the first
    EXPECT_EQ(events, (QList<Event>{Event::processing("Bash"), Event::processing("Read")}));
}

TEST_F(MonitorTest, OutputThatSettlesAfterWorkCompletesOnce)
{
    baseline();
    output({"Write(notes.md)"});
    // Each unchanged poll adds 2.5 s; after the second the content has been stable about 5 s since
    // the work, and one completion follows.
    tick();
    EXPECT_EQ(events.size(), 1);
    tick();
    EXPECT_EQ(events, (QList<Event>{Event::processing("Write"), Event::completed()}));
    EXPECT_TRUE(log.contains("[MONITOR] Content stable for ~5s after processing → COMPLETED"));
    // Further quiet polls add nothing once the completion is out.
    tick();
    tick();
    EXPECT_EQ(events.size(), 2);
}

TEST_F(MonitorTest, OneCompletedPerWorkingPhase)
{
    baseline();
    output({"Bash(make)"});
    output({"[FERTIG]"});
    output({"[FRAGE] Noch etwas?"});
    output({"[FERTIG]"});  // no processing since the last one
    EXPECT_EQ(events, (QList<Event>{Event::processing("Bash"), Event::completed(), Event::question("Noch etwas?", {})}));
    EXPECT_TRUE(log.contains("[MONITOR] >>> Event SKIPPED (completed already fired)"));

    // 31 s is past the 30 s debounce, so the new work is reported and opens another phase whose
    // [FERTIG] completes again.
    output({"Bash(make test)"}, 31s);
    output({"[FERTIG]"});
    EXPECT_EQ(events.size(), 5);
    EXPECT_EQ(events.last(), Event::completed());
}

TEST_F(MonitorTest, AQuestionIdenticalToTheLastEventIsNotRepeated)
{
    baseline();
    output({"[FRAGE] Weiter?"});
    // Same turn, same question: the second is dropped as a duplicate of the last event.
    output({"[FRAGE] Weiter?"});
    EXPECT_EQ(events, QList<Event>{Event::question("Weiter?", {})});
    EXPECT_TRUE(log.contains("[MONITOR] >>> Event SKIPPED (duplicate): question(text: \"Weiter?\", options: [])"));
}

TEST_F(MonitorTest, FiveFailedReadsCompleteAndStop)
{
    baseline();
    output({"Bash(make)"});
    // From here every read fails with exit code 1 and is logged.
    terminal.readFailure = FakeTerminalAutomation::failure(Status::failed, "server exited unexpectedly", 1);
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(events.size(), 1);
    EXPECT_TRUE(monitor.isRunning());
    tick();
    EXPECT_EQ(events, (QList<Event>{Event::processing("Bash"), Event::completed()}));
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_TRUE(log.contains("[MONITOR] Window lost for 5 polls — auto-stopping"));
    EXPECT_EQ(log.matching("[MONITOR] tmux error (exit 1): server exited unexpectedly").size(), 5);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(MonitorTest, AGoneSessionIsNotLoggedAndNoSecondCompletedIsDelivered)
{
    baseline();
    output({"Bash(make)"});
    output({"[FERTIG]"});
    // With the screen reset each read brings no content, which counts like a failure but is not
    // logged as a terminal error.
    terminal.screen.reset();
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(events, (QList<Event>{Event::processing("Bash"), Event::completed()}));
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_TRUE(log.matching("tmux error").isEmpty());
    // Polls 1 baseline, 2 Bash, 3 [FERTIG], then 4 to 8 empty give a streak of 5 at poll 8; the
    // completion already sent is not repeated.
    EXPECT_TRUE(log.contains("[MONITOR] Poll #8: no content (streak: 5)"));
}

TEST_F(MonitorTest, AnEmptyScreenCountsAsAFailedRead)
{
    baseline();
    // An empty string counts as no content; after five such reads the stop sends a completion
    // although no work was seen.
    terminal.screen = QString();
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(events, QList<Event>{Event::completed()});
}

TEST_F(MonitorTest, AClearedScreenYieldsTheLinesThatDifferPositionByPosition)
{
    QStringList before;
    for (int i = 1; i <= 30; ++i)
        before << QString("line %1").arg(i);
    terminal.showLines(before);
    baseline();
    // Cleared and redrawn with fewer lines: the last 3 line up with lines 28-30 of before.
    terminal.showLines({"line 28", "[FRAGE] Neu?", "line 30"});
    tick();
    EXPECT_EQ(events, QList<Event>{Event::question("Neu?", {})});
    EXPECT_TRUE(log.contains("[MONITOR] Poll #2: CHANGED. lines 30→3, 1 new"));
}

TEST_F(MonitorTest, GrowthIsMeasuredOnTheWholeHistoryNotTheStoredLines)
{
    QStringList history;
    for (int i = 1; i <= 500; ++i)
        history << QString("line %1").arg(i);
    terminal.showLines(history);
    baseline();
    output({"Bash(ls)", "done"});
    EXPECT_TRUE(log.contains("[MONITOR] Poll #2: CHANGED. lines 500→502, 2 new"));
    EXPECT_EQ(events, QList<Event>{Event::processing("Bash")});

    // A full screen that scrolls keeps its line count: every shifted position is new.
    terminal.showLines(history.mid(2) + QStringList{"Bash(ls)", "done", "x", "y"});
    // The count stays 502 yet 20 lines are new, while the previous poll's 500→502 shows the count
    // is taken from the whole history.
    tick();
    EXPECT_TRUE(log.contains("[MONITOR] Poll #3: CHANGED. lines 502→502, 20 new"));
}

TEST_F(MonitorTest, RoutinePollsAreLoggedForTheFirstTwentyThenEveryTwentieth)
{
    // No input is sent, so every poll is unchanged; 41 ticks cover polls 1 to 41.
    for (int i = 0; i < 41; ++i)
        tick();
    EXPECT_TRUE(log.contains("[MONITOR] Poll #20: unchanged"));
    EXPECT_FALSE(log.contains("[MONITOR] Poll #21:"));
    EXPECT_FALSE(log.contains("[MONITOR] Poll #39:"));
    EXPECT_TRUE(log.contains("[MONITOR] Poll #40: unchanged"));
    EXPECT_FALSE(log.contains("[MONITOR] Poll #41:"));
}

TEST_F(MonitorTest, StopEndsPollingAndDropsARunningRead)
{
    baseline();
    terminal.appendLines({"[FERTIG]"});
    // Advancing the clock starts the read but runs no events, so its answer is still pending at
    // stop(); the two rounds after it show the late answer yields nothing and no timer remains.
    clock.advance(TerminalOutputMonitor::pollInterval);  // read asked for, not answered yet
    monitor.stop();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(clock.activeTimers(), 0);

    // A new start begins with a fresh baseline.
    monitor.start();
    // After the restart the first read sets a new baseline, so the [FERTIG] already on screen
    // gives no event.
    tick();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(log.matching("Baseline set").size(), 2);
}

TEST_F(MonitorTest, BeforeTheFirstInputTheStartUpScreenOnlyMovesTheBaseline)
{
    // Markers, errors and tool lines before the first input, and quiet polls after them, produce
    // no event and no event log.
    tick();
    // The program draws its banner, notices and input box over several polls, then stands still.
    output({"Tips for getting started:", "1. Ask Claude to create a new app", "2. Use Claude to help with file analysis"});
    output({"● Connecting…", "working on it"});
    output({"Bash(ls)", "error: not logged in", "[FERTIG]"});
    tick();
    tick();
    tick();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(log.contains(">>> Event"));

    // Only now do new lines become events.
    monitor.inputSent();
    output({"> Hallo", "[FRAGE] Welche Datei?"});
    EXPECT_EQ(events, QList<Event>{Event::question("Welche Datei?", {})});
}

TEST_F(MonitorTest, EachInputStartsATurnThatAnnouncesItsAnswerOnce)
{
    baseline();
    output({"[FRAGE] Weiter?"});
    monitor.inputSent();
    // The whole reply lands between two polls: no processing phase was seen.
    output({"> Ja", "Erledigt.", "[FERTIG]"});
    // The reply with its [FERTIG] lands in one poll with no processing seen, yet this turn's
    // completion is still delivered; the ticks let the output settle.
    tick();
    tick();
    monitor.inputSent();
    // The same question in a later turn is asked again; so is its end.
    output({"> Noch einmal", "[FRAGE] Weiter?"});
    monitor.inputSent();
    output({"> Ja", "[FERTIG]"});
    // The repeated question belongs to a later turn, so neither it nor the second completion is
    // skipped.
    EXPECT_EQ(events, (QList<Event>{Event::question("Weiter?", {}), Event::completed(), Event::question("Weiter?", {}),
                                    Event::completed()}));
    EXPECT_FALSE(log.contains("SKIPPED"));
}

} // namespace
