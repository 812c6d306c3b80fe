#pragma once

#include "claude/TerminalOutputEvent.h"
#include "platform/TerminalAutomation.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Timer;

// Reads a Claude Code terminal every 2.5 s, works out which lines are new and
// turns them into events: working (with the tool), a question (with numbered
// options), an error, or done. Markers the voice-mode prompt asks for come
// first, heuristics second; events are debounced and de-duplicated, and "done"
// is also inferred when the output settles after work. Every input typed into
// the session starts a turn (inputSent()); until the first one nothing is
// announced — the program's own start-up screen only moves the baseline — and
// each turn announces its events once, even a whole reply that landed between
// two polls.
//
// After the first read, each poll reads only what can have changed: the screen
// and the lines since the last poll (the terminal's history above them stays
// as it was), and takes the rows above that read from the stored lines.
//
// Threading: everything runs on the owning thread; reads are asynchronous and
// a tick that finds a read still running is skipped. Events are delivered
// directly through onEvent, which may stop the monitor.
class TerminalOutputMonitor : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollInterval{2500};
    static constexpr std::chrono::seconds processingDebounceInterval{30};
    static constexpr int maxStoredLines = 200;
    // When the line count did not grow, this many last lines are compared.
    static constexpr int comparedTailLines = 20;

    // windowID: the terminal target to read; unset reads the most recent session.
    TerminalOutputMonitor(TerminalAutomation& terminal, Clock& clock, std::optional<QString> windowID,
                          QObject* parent = nullptr);
    ~TerminalOutputMonitor() override;

    void start();
    void stop();
    bool isRunning() const;
    const std::optional<QString>& windowID() const { return windowID_; }

    // One poll now; the timer calls it every pollInterval while running.
    void poll();
    // An input was typed into the session: a new turn starts.
    void inputSent();

    std::function<void(const TerminalOutputEvent&)> onEvent;

private:
    void handleContents(const TerminalAutomation::Reply& reply);
    void handleEmptyPoll(bool verbose);
    void analyzeNewLines(const QStringList& newLines);
    bool detectMarkers(const QStringList& newLines);
    std::optional<TerminalOutputEvent> detectQuestion(const QStringList& newLines) const;
    std::optional<QString> detectTool(const QStringList& newLines) const;
    bool detectProcessing(const QStringList& newLines) const;
    void checkStability();
    void fireEvent(const TerminalOutputEvent& event);
    // Whether the read lines (the first at line number offset) match the stored ones.
    bool matchesStored(const QStringList& read, qsizetype offset) const;
    // The last count lines of the whole text: the read ones, above them stored ones.
    QStringList lastLinesOf(const QStringList& read, qsizetype offset, qsizetype count) const;
    void rememberLines(const QStringList& read, qsizetype offset);

    TerminalAutomation& terminal_;
    Clock& clock_;
    const std::optional<QString> windowID_;
    std::unique_ptr<Timer> timer_;
    bool readPending_ = false;
    int generation_ = 0;  // replies of an earlier run are dropped

    QStringList previousLines_;  // the last lines of the whole text, up to maxStoredLines
    qsizetype previousLineCount_ = 0;
    bool isFirstPoll_ = true;
    bool isInProcessingPhase_ = false;
    int stableContentPollCount_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastProcessingTTSDate_;  // unset: the distant past
    int pollCount_ = 0;
    int nilPollStreak_ = 0;
    std::optional<TerminalOutputEvent> lastFiredEvent_;
    bool completedFired_ = false;
    bool turnStarted_ = false;  // no input typed yet: output only moves the baseline
};
