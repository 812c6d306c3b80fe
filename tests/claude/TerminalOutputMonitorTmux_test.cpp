// The monitor on a real pane of a private tmux server with a 60,000-line
// history: after the first read, each poll reads the screen and the lines
// since the last poll, not the history again, and still finds the events.
#include "claude/TerminalOutputMonitor.h"
#include "platform/linux/proc/QtProcessRunner.h"
#include "platform/linux/tmux/TmuxTerminalAutomation.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PrivateTmuxServer.h"
#include "tests/support/WaitFor.h"

#include <QFile>

#include <gtest/gtest.h>

using Event = TerminalOutputEvent;

void PrintTo(const TerminalOutputEvent& event, std::ostream* os) { *os << event.rendered().toStdString(); }

namespace {

// Passes every call on to the real terminal and keeps what each read answered.
class RecordingTerminal final : public TerminalAutomation {
public:
    explicit RecordingTerminal(TerminalAutomation& inner)
        : inner_(inner)
    {
    }
    struct Read {
        qsizetype from;
        Reply reply;
    };
    QList<Read> reads;

    void startSession(const QString& name, const QString& directory, const QStringList& environment,
                      CommandForShell commandFor, Callback onDone) override
    {
        inner_.startSession(name, directory, environment, std::move(commandFor), std::move(onDone));
    }
    void typeLine(const std::optional<QString>& target, const QString& text, Callback onDone) override
    {
        inner_.typeLine(target, text, std::move(onDone));
    }
    void readContents(const std::optional<QString>& target, Callback onDone) override
    {
        readContentsFrom(target, 0, std::move(onDone));
    }
    void readContentsFrom(const std::optional<QString>& target, qsizetype from, Callback onDone) override
    {
        inner_.readContentsFrom(target, from, [this, from, onDone](Reply reply) {
            reads.append({from, reply});
            onDone(std::move(reply));
        });
    }
    void foregroundProgram(const std::optional<QString>& target, Callback onDone) override
    {
        inner_.foregroundProgram(target, std::move(onDone));
    }

private:
    TerminalAutomation& inner_;
};

constexpr int historyLines = 60000;

class MonitorOnTmux : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pane prints the history, then whatever the test appends to its file.
        outputPath = server.folder() + "/output";
        QFile(outputPath).open(QIODevice::WriteOnly);
        const QString script = QString("seq -f 'history line %g of an ordinary long build log' %1; exec tail -n 0 -f %2")
                                   .arg(historyLines)
                                   .arg(outputPath);
        ASSERT_TRUE(server.run({"new-session", "-d", "-s", "boot", ";", "set-option", "-g", "history-limit", "100000",
                                ";", "new-session", "-d", "-s", "parlovox-monitor", "-x", "200", "-y", "50", "sh", "-c",
                                script}));
        const auto pane = server.run({"display-message", "-p", "-t", "parlovox-monitor", "#{pane_id}"});
        ASSERT_TRUE(pane);
        target = pane->trimmed();
        ASSERT_TRUE(waitFor([&] { return shows(QString("history line %1 ").arg(historyLines)); }, 20000));
        monitor.onEvent = [this](const Event& event) { events.append(event); };
        monitor.start();
    }

    bool shows(const QString& text) const
    {
        const auto screen = server.run({"capture-pane", "-p", "-t", target});
        return screen && screen->contains(text);
    }
    // Appends lines to what the pane shows and waits until the last is on screen.
    void output(const QStringList& lines)
    {
        QFile file(outputPath);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write((lines.join('\n') + '\n').toUtf8());
        file.close();
        ASSERT_TRUE(waitFor([&] { return shows(lines.last()); }, 10000));
    }
    // One poll and its read; gives what the terminal answered.
    TerminalAutomation::Reply poll()
    {
        const qsizetype before = terminal.reads.size();
        monitor.poll();
        EXPECT_TRUE(waitFor([&] { return terminal.reads.size() > before; }, 10000));
        return terminal.reads.isEmpty() ? TerminalAutomation::Reply{} : terminal.reads.last().reply;
    }

    PrivateTmuxServer server;
    QtProcessRunner runner;
    TmuxTerminalAutomation tmux{runner, server.options()};
    RecordingTerminal terminal{tmux};
    FakeClock clock;
    QString outputPath;
    QString target;
    TerminalOutputMonitor monitor{terminal, clock, std::nullopt};
    QList<Event> events;
};

TEST_F(MonitorOnTmux, PollsAfterTheFirstReadOnlyTheScreenAndTheNewLines)
{
    const auto first = poll();
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(first.firstLine, 0);
    EXPECT_TRUE(first.text.startsWith("history line 1 of"));
    EXPECT_GT(first.text.size(), historyLines * 40);
    monitor.inputSent();

    // Bounds for a read of the 50-row screen (200 columns) and a few lines more.
    const qsizetype screenBytes = 60 * 201;
    output({"Bash(make)", "compiling the sources"});
    const auto working = poll();
    ASSERT_TRUE(working.ok());
    EXPECT_GE(working.firstLine, historyLines - 50);
    EXPECT_LE(working.firstLine, terminal.reads.last().from);
    EXPECT_LT(working.text.size(), screenBytes);
    EXPECT_TRUE(working.text.endsWith("compiling the sources"));
    EXPECT_EQ(events, QList<Event>{Event::processing("Bash")});

    // More lines than the screen holds between two polls: those that scrolled
    // into the history are read as well.
    QStringList burst;
    for (int i = 1; i <= 300; ++i)
        burst << QString("burst line %1").arg(i);
    burst << "[FRAGE] Soll ich weitermachen?" << "1. Ja" << "2. Nein";
    output(burst);
    const auto asked = poll();
    ASSERT_TRUE(asked.ok());
    EXPECT_TRUE(asked.text.contains("burst line 1\n"));
    EXPECT_EQ(asked.firstLine, terminal.reads.last().from);
    EXPECT_LT(asked.text.size(), screenBytes + 300 * 20);
    EXPECT_EQ(events.last(), Event::question("Soll ich weitermachen?", {"Ja", "Nein"}));

    // Nothing new: the screen alone, and no event.
    const qsizetype eventCount = events.size();
    const auto quiet = poll();
    ASSERT_TRUE(quiet.ok());
    EXPECT_LT(quiet.text.size(), screenBytes);
    EXPECT_EQ(events.size(), eventCount);

    output({"[FERTIG]"});
    const auto done = poll();
    EXPECT_LT(done.text.size(), screenBytes);
    EXPECT_EQ(events.last(), Event::completed());
}

} // namespace
