// One monitor poll over a 10,000-line terminal history: the read answered at
// once, then splitting, hashing, comparing and analysing.
#include "claude/TerminalOutputMonitor.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTerminalAutomation.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Answers reads synchronously, so a poll is all the monitor's own work.
class InstantTerminal final : public TerminalAutomation {
public:
    QString screen;
    void startSession(const QString&, const QString&, const QStringList&, CommandForShell, Callback) override {}
    void typeLine(const std::optional<QString>&, const QString&, Callback) override {}
    void foregroundProgram(const std::optional<QString>&, Callback) override {}
    void readContents(const std::optional<QString>&, Callback onDone) override
    {
        onDone(FakeTerminalAutomation::ok(screen));
    }
};

QString history(int lines, const QString& tail)
{
    QStringList text;
    text.reserve(lines + 1);
    for (int i = 0; i < lines; ++i)
        text << QStringLiteral("%1: Read(src/file_%1.cpp) — some ordinary terminal output of moderate length").arg(i);
    text << tail;
    return text.join(QLatin1Char('\n'));
}

void BM_PollOverTenThousandLines(benchmark::State& state)
{
    InstantTerminal terminal;
    FakeClock clock;
    TerminalOutputMonitor monitor(terminal, clock, QStringLiteral("%1"));
    const QString a = history(10000, QStringLiteral("Bash(make)"));
    const QString b = history(10000, QStringLiteral("Bash(make test)"));
    terminal.screen = a;
    monitor.start();
    monitor.poll();  // baseline
    bool flip = false;
    for (auto _ : state) {
        // Alternate screens so every poll sees a change and analyses it.
        terminal.screen = flip ? a : b;
        flip = !flip;
        monitor.poll();
    }
}
BENCHMARK(BM_PollOverTenThousandLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
