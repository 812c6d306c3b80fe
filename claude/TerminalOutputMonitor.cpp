#include "claude/TerminalOutputMonitor.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "protocol/VoiceMarkerParser.h"

#include <QPointer>

namespace {

const QString tag = QStringLiteral("[MONITOR] ");

// Searched in order; a line containing the pattern names the tool.
const std::pair<QLatin1String, QLatin1String> toolTable[] = {
    {QLatin1String("Read("), QLatin1String("Read")},
    {QLatin1String("Edit("), QLatin1String("Edit")},
    {QLatin1String("Write("), QLatin1String("Write")},
    {QLatin1String("Bash("), QLatin1String("Bash")},
    {QLatin1String("Grep("), QLatin1String("Grep")},
    {QLatin1String("Glob("), QLatin1String("Glob")},
    {QLatin1String("WebSearch("), QLatin1String("WebSearch")},
    {QLatin1String("WebFetch("), QLatin1String("WebFetch")},
    {QLatin1String("Task("), QLatin1String("Task")},
    {QLatin1String("mcp__"), QLatin1String("MCP")},
    {QLatin1String("Reading "), QLatin1String("Read")},
    {QLatin1String("Editing "), QLatin1String("Edit")},
    {QLatin1String("Writing "), QLatin1String("Write")},
    {QLatin1String("Running "), QLatin1String("Bash")},
    {QLatin1String("Searching "), QLatin1String("Grep")},
};

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QStringList lastLines(const QStringList& lines, qsizetype count)
{
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

} // namespace

TerminalOutputMonitor::TerminalOutputMonitor(TerminalAutomation& terminal, Clock& clock,
                                             std::optional<QString> windowID, QObject* parent)
    : QObject(parent)
    , terminal_(terminal)
    , clock_(clock)
    , windowID_(std::move(windowID))
{
}

TerminalOutputMonitor::~TerminalOutputMonitor() = default;

bool TerminalOutputMonitor::isRunning() const { return timer_ != nullptr; }

void TerminalOutputMonitor::start()
{
    if (timer_)
        return;
    qCInfo(lcClaude).noquote() << tag + QStringLiteral("Starting terminal output monitor (interval: 2.5s, windowID: %1)")
                        .arg(windowID_.value_or(QStringLiteral("nil")));
    isFirstPoll_ = true;
    previousLines_.clear();
    isInProcessingPhase_ = false;
    stableContentPollCount_ = 0;
    previousLineCount_ = 0;
    pollCount_ = 0;
    nilPollStreak_ = 0;
    lastProcessingTTSDate_.reset();
    lastFiredEvent_.reset();
    completedFired_ = false;
    readPending_ = false;
    ++generation_;
    timer_ = clock_.createTimer();
    timer_->start(pollInterval, true, [this] { poll(); });
}

void TerminalOutputMonitor::stop()
{
    qCInfo(lcClaude).noquote() << tag + QStringLiteral("Stopping terminal output monitor");
    timer_.reset();
    isInProcessingPhase_ = false;
    stableContentPollCount_ = 0;
}

void TerminalOutputMonitor::poll()
{
    // One read at a time: a slow read delays the next poll instead of overlapping it.
    if (!timer_ || readPending_)
        return;
    readPending_ = true;
    QPointer<TerminalOutputMonitor> self(this);
    const int generation = generation_;
    // Enough lines before the end of the last read for the tail comparison; the
    // terminal adds the screen.
    const qsizetype from = isFirstPoll_ ? 0 : std::max<qsizetype>(0, previousLineCount_ - comparedTailLines);
    terminal_.readContentsFrom(windowID_, from, [self, generation](TerminalAutomation::Reply reply) {
        if (!self || self->generation_ != generation || !self->timer_)
            return;
        self->readPending_ = false;
        self->handleContents(reply);
    });
}

void TerminalOutputMonitor::handleContents(const TerminalAutomation::Reply& reply)
{
    ++pollCount_;
    const bool verbose = pollCount_ <= 20 || pollCount_ % 20 == 0;
    const QString pollTag = tag + QStringLiteral("Poll #%1: ").arg(pollCount_);

    if (reply.status == TerminalAutomation::Reply::Status::launchFailed)
        qCWarning(lcClaude).noquote() << tag + QStringLiteral("tmux launch error: ") + reply.error;
    else if (reply.status == TerminalAutomation::Reply::Status::failed)
        qCWarning(lcClaude).noquote() << tag + QStringLiteral("tmux error (exit %1): %2").arg(reply.exitStatus).arg(reply.error.left(120));
    if (!reply.ok() || reply.text.isEmpty()) {
        handleEmptyPoll(verbose);
        return;
    }

    nilPollStreak_ = 0;
    // The read lines; the whole text has `total` lines, the first `offset` of them not read again.
    const QStringList read = reply.text.split(QLatin1Char('\n'));
    const qsizetype offset = std::max<qsizetype>(0, reply.firstLine);
    const qsizetype total = offset + read.size();
    if (verbose)
        qCDebug(lcClaude).noquote() << pollTag + QStringLiteral("%1 lines (%2 read), prevLines=%3")
                                .arg(total).arg(read.size()).arg(previousLineCount_);

    if (matchesStored(read, offset)) {
        checkStability();
        if (verbose)
            qCDebug(lcClaude).noquote() << pollTag + QStringLiteral("unchanged (stable=%1, processing=%2)")
                                    .arg(stableContentPollCount_).arg(boolText(isInProcessingPhase_));
        return;
    }
    stableContentPollCount_ = 0;

    if (isFirstPoll_ || !turnStarted_) {
        qCInfo(lcClaude).noquote() << tag + QStringLiteral("Baseline set (%1 lines)").arg(total);
        rememberLines(read, offset);
        isFirstPoll_ = false;
        return;
    }

    QStringList newLines;
    if (total > previousLineCount_) {
        // Everything from the first line that differs from the stored ones: a
        // program that keeps its input line at the bottom writes its answer
        // above it. For output that is only appended, these are the added lines.
        // Rows above the read are as stored, so the first difference is in the read.
        const qsizetype storedFrom = previousLineCount_ - previousLines_.size();
        qsizetype first = std::max<qsizetype>({storedFrom, offset, 0});
        while (first < previousLineCount_ && read[first - offset] == previousLines_[first - storedFrom])
            ++first;
        newLines = read.mid(first - offset);
    } else {
        // Same count or fewer (scrolled or redrawn): compare the last lines position by position.
        const qsizetype n = std::min<qsizetype>(total, comparedTailLines);
        const QStringList current = lastLinesOf(read, offset, n);
        const QStringList before = lastLines(previousLines_, n);
        for (qsizetype i = 0; i < current.size(); ++i) {
            if (i >= before.size() || current[i] != before[i])
                newLines << current[i];
        }
    }

    qCInfo(lcClaude).noquote() << pollTag + QStringLiteral("CHANGED. lines %1→%2, %3 new")
                            .arg(previousLineCount_).arg(total).arg(newLines.size());
    rememberLines(read, offset);

    if (newLines.isEmpty()) {
        qCDebug(lcClaude).noquote() << pollTag + QStringLiteral("hash changed but no new lines detected");
        return;
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(newLines.size(), 5); ++i) {
        const QString trimmed = newLines[i].trimmed();
        if (!trimmed.isEmpty())
            qCDebug(lcClaude).noquote() << tag + QStringLiteral("  new[%1]: %2").arg(i).arg(trimmed.left(100));
    }
    analyzeNewLines(newLines);
}

void TerminalOutputMonitor::inputSent()
{
    // What the last turn announced does not hold this one's answer back.
    turnStarted_ = true;
    lastFiredEvent_.reset();
    completedFired_ = false;
    isInProcessingPhase_ = false;
    stableContentPollCount_ = 0;
}

void TerminalOutputMonitor::handleEmptyPoll(bool verbose)
{
    ++nilPollStreak_;
    if (verbose)
        qCDebug(lcClaude).noquote() << tag + QStringLiteral("Poll #%1: no content (streak: %2)").arg(pollCount_).arg(nilPollStreak_);
    if (nilPollStreak_ > 4) {
        qCWarning(lcClaude).noquote() << tag + QStringLiteral("Window lost for %1 polls — auto-stopping").arg(nilPollStreak_);
        QPointer<TerminalOutputMonitor> self(this);
        fireEvent(TerminalOutputEvent::completed());
        if (self)
            stop();
    }
}

bool TerminalOutputMonitor::matchesStored(const QStringList& read, qsizetype offset) const
{
    if (isFirstPoll_ || offset + read.size() != previousLineCount_)
        return false;
    const qsizetype storedFrom = previousLineCount_ - previousLines_.size();
    for (qsizetype line = std::max(offset, storedFrom); line < previousLineCount_; ++line) {
        if (read[line - offset] != previousLines_[line - storedFrom])
            return false;
    }
    return true;
}

QStringList TerminalOutputMonitor::lastLinesOf(const QStringList& read, qsizetype offset, qsizetype count) const
{
    QStringList tail = lastLines(read, count);
    // Rows above the read that the stored lines still hold.
    const qsizetype storedFrom = previousLineCount_ - previousLines_.size();
    const qsizetype from = std::max(offset - (count - tail.size()), storedFrom);
    const qsizetype to = std::min(offset, previousLineCount_);
    if (to > from)
        tail = previousLines_.mid(from - storedFrom, to - from) + tail;
    return tail;
}

void TerminalOutputMonitor::rememberLines(const QStringList& read, qsizetype offset)
{
    QStringList kept = lastLinesOf(read, offset, maxStoredLines);
    previousLines_ = std::move(kept);
    previousLineCount_ = offset + read.size();
}

void TerminalOutputMonitor::analyzeNewLines(const QStringList& newLines)
{
    if (detectMarkers(newLines))
        return;

    for (const QString& line : newLines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const bool looksLikeError = trimmed.contains(QLatin1String("error:")) || trimmed.contains(QLatin1String("Error:"))
            || trimmed.contains(QLatin1String("fatal:"));
        const bool ownLogLine = trimmed.contains(QLatin1String("[MONITOR]")) || trimmed.contains(QLatin1String("[APP]"))
            || trimmed.contains(QLatin1String("[DAEMON"));
        if (looksLikeError && !ownLogLine) {
            fireEvent(TerminalOutputEvent::error(trimmed.left(80)));
            return;
        }
    }

    if (const auto question = detectQuestion(newLines)) {
        isInProcessingPhase_ = false;
        qCInfo(lcClaude).noquote() << tag + QStringLiteral("Detected QUESTION (heuristic): ") + question->text.left(60)
                  + QStringLiteral(", options: ") + QString::number(question->options.size());
        fireEvent(*question);
        return;
    }

    const std::optional<QString> tool = detectTool(newLines);
    const bool working = detectProcessing(newLines);
    const auto now = clock_.steadyNow();
    const bool due = !lastProcessingTTSDate_ || now - *lastProcessingTTSDate_ >= processingDebounceInterval;
    if (tool || working) {
        isInProcessingPhase_ = true;
        stableContentPollCount_ = 0;
        const QString toolText = tool.value_or(QStringLiteral("none"));
        if (due) {
            lastProcessingTTSDate_ = now;
            qCInfo(lcClaude).noquote() << tag + QStringLiteral("Detected PROCESSING: tool=%1 → firing TTS").arg(toolText);
            fireEvent(TerminalOutputEvent::processing(tool));
        } else {
            const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *lastProcessingTTSDate_);
            qCInfo(lcClaude).noquote() << tag + QStringLiteral("Detected processing: tool=%1, debounced (%2s/%3s)")
                                .arg(toolText).arg(elapsed.count()).arg(processingDebounceInterval.count());
        }
        return;
    }

    const auto nonEmpty = std::count_if(newLines.begin(), newLines.end(),
                                        [](const QString& line) { return !line.trimmed().isEmpty(); });
    if (nonEmpty >= 2) {
        isInProcessingPhase_ = true;
        stableContentPollCount_ = 0;
        if (due) {
            lastProcessingTTSDate_ = now;
            qCInfo(lcClaude).noquote() << tag + QStringLiteral("New output (no pattern match, %1 lines) → firing TTS as generic processing")
                                .arg(nonEmpty);
            fireEvent(TerminalOutputEvent::processing());
        }
    }
}

namespace {

// The marker's line and those that follow it up to a blank line (a blank line
// before a numbered option does not end it): the text after the marker must not
// run on into whatever the terminal shows below the message.
QStringList markerBlock(const QStringList& newLines, QLatin1String marker)
{
    qsizetype first = 0;
    while (first < newLines.size() && !newLines[first].contains(marker))
        ++first;
    QStringList block;
    for (qsizetype i = first; i < newLines.size(); ++i) {
        const QString trimmed = newLines[i].trimmed();
        if (trimmed.isEmpty()) {
            qsizetype next = i + 1;
            while (next < newLines.size() && newLines[next].trimmed().isEmpty())
                ++next;
            if (next >= newLines.size() || !VoiceMarkerParser::numberedOption(newLines[next].trimmed()))
                break;
            continue;
        }
        block << (i == first ? trimmed.mid(trimmed.indexOf(marker)) : trimmed);
    }
    return block;
}

} // namespace

bool TerminalOutputMonitor::detectMarkers(const QStringList& newLines)
{
    QStringList kept;
    for (const QString& line : newLines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            kept << trimmed;
    }
    const QString joined = kept.join(QLatin1Char(' '));
    if (joined.isEmpty())
        return false;

    if (joined.contains(VoiceMarkerParser::completedMarker)) {
        isInProcessingPhase_ = false;
        stableContentPollCount_ = 0;
        qCInfo(lcClaude).noquote() << tag + QStringLiteral("Marker [FERTIG] detected");
        fireEvent(TerminalOutputEvent::completed());
        return true;
    }

    constexpr auto errorMarker = VoiceMarkerParser::errorMarker;
    if (joined.contains(errorMarker)) {
        const QString rest = markerBlock(newLines, errorMarker).join(QLatin1Char(' ')).mid(errorMarker.size()).trimmed();
        const QString message = VoiceMarkerParser::errorMessage(rest);
        qCInfo(lcClaude).noquote() << tag + QStringLiteral("Marker [FEHLER] detected: ") + message;
        fireEvent(TerminalOutputEvent::error(message));
        return true;
    }

    constexpr auto questionMarker = VoiceMarkerParser::questionMarker;
    if (joined.contains(questionMarker)) {
        const QStringList block = markerBlock(newLines, questionMarker);
        const auto question = VoiceMarkerParser::question(
            block.join(QLatin1Char(' ')).mid(questionMarker.size()).trimmed(), block);
        isInProcessingPhase_ = false;
        qCInfo(lcClaude).noquote() << tag + QStringLiteral("Marker [FRAGE] detected: ") + question.text.left(80) + QStringLiteral(", options: ")
                  + QString::number(question.options.size());
        fireEvent(TerminalOutputEvent::question(question.text, question.options));
        return true;
    }
    return false;
}

std::optional<TerminalOutputEvent> TerminalOutputMonitor::detectQuestion(const QStringList& newLines) const
{
    QString candidate;
    QStringList options;
    for (const QString& line : newLines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.endsWith(QLatin1Char('?')) && trimmed.size() > 5)
            candidate = trimmed;
        if (trimmed.front().isDigit()) {
            if (const auto option = VoiceMarkerParser::numberedOption(trimmed))
                options << *option;
        }
    }
    if (!candidate.isEmpty() && !options.isEmpty())
        return TerminalOutputEvent::question(candidate, options);
    if (candidate.isEmpty() && options.size() >= 2)
        return TerminalOutputEvent::question(QStringLiteral("Claude hat eine Frage"), options);
    return std::nullopt;
}

std::optional<QString> TerminalOutputMonitor::detectTool(const QStringList& newLines) const
{
    for (const QString& line : newLines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        for (const auto& [pattern, name] : toolTable) {
            if (trimmed.contains(pattern))
                return QString(name);
        }
    }
    return std::nullopt;
}

bool TerminalOutputMonitor::detectProcessing(const QStringList& newLines) const
{
    for (const QString& line : newLines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1String("...")) || trimmed.contains(QLatin1String("thinking"))
            || trimmed.contains(QLatin1String("working")) || trimmed.startsWith(QChar(0x25CF))
            || trimmed.startsWith(QChar(0x2B58)) || trimmed.startsWith(QChar(0x23FA)))
            return true;
    }
    return false;
}

void TerminalOutputMonitor::checkStability()
{
    ++stableContentPollCount_;
    if (stableContentPollCount_ >= 2 && isInProcessingPhase_) {
        isInProcessingPhase_ = false;
        stableContentPollCount_ = 0;
        qCInfo(lcClaude).noquote() << tag + QStringLiteral("Content stable for ~5s after processing → COMPLETED");
        fireEvent(TerminalOutputEvent::completed());
    }
}

void TerminalOutputMonitor::fireEvent(const TerminalOutputEvent& event)
{
    if (lastFiredEvent_ && *lastFiredEvent_ == event) {
        qCInfo(lcClaude).noquote() << tag + QStringLiteral(">>> Event SKIPPED (duplicate): ") + event.rendered();
        return;
    }
    if (event.kind == TerminalOutputEvent::Kind::completed) {
        if (completedFired_) {
            qCInfo(lcClaude).noquote() << tag + QStringLiteral(">>> Event SKIPPED (completed already fired)");
            return;
        }
        completedFired_ = true;
    } else if (event.kind == TerminalOutputEvent::Kind::processing) {
        completedFired_ = false;
    }
    lastFiredEvent_ = event;
    qCInfo(lcClaude).noquote() << tag + QStringLiteral(">>> Event: ") + event.rendered();
    if (onEvent)
        onEvent(event);
}
