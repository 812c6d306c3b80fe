// The recording controller's own share of the wait for the text: from the
// service's final "completed" event to the clipboard write, with a local
// service that answers at once.
#include "dictation/RecordingController.h"
#include "dictation/RealtimeTranscriber.h"
#include "platform/ClipboardService.h"
#include "settings/AppSettings.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/FakeChatServer.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/FakeMicrophonePermission.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/TempSettings.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Steady = std::chrono::steady_clock;

// Notes when the text arrives.
class TimedClipboard final : public ClipboardService {
public:
    void setText(const QString& text) override
    {
        at = Steady::now();
        text_ = text;
    }
    QString text() const override { return text_; }
    ClipboardContents contents() const override { return {}; }
    void setContents(const ClipboardContents&) override {}

    std::optional<Steady::time_point> at;

private:
    QString text_;
};

// The controller's log lines are part of its cost but not of the report.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void BM_CompletedToClipboard(benchmark::State& state)
{
    QuietStdout quiet;
    FakeRealtimeServer realtime;
    FakeChatServer chat;
    chat.setUpgradeHandler([&](QTcpSocket* socket) { realtime.adoptConnection(socket); });
    realtime.script.transcript = QStringLiteral("Das ist ein kurzer Satz zum Messen der Zustellung.");
    TempSettings temp;
    temp.seed({{"openAIBaseURL", chat.baseUrl()}, {"selectedLanguage", "de"}});
    auto settings = temp.load();
    FakeClock clock;
    FakeAudioInput audio;
    FakeMicrophonePermission permission;
    TimedClipboard clipboard;
    FakeNotificationService notifications;
    FakeDialogService dialogs;
    const DictationServices services{clock, audio, permission, clipboard, notifications, dialogs,
                                     [] { return QStringLiteral("sk-bench"); }};
    RecordingController controller(*settings, services, DictationParts::create(*settings, services));

    // The transcriber publishes the final text the moment it handles "completed".
    std::optional<Steady::time_point> completedAt;
    QObject::connect(&controller.realtimeTranscriber(), &RealtimeTranscriber::liveTextChanged, [&] {
        if (controller.realtimeTranscriber().liveText() == realtime.script.transcript)
            completedAt = Steady::now();
    });

    for (auto _ : state) {
        completedAt.reset();
        clipboard.at.reset();
        controller.startRecording(RecordingTrigger::userInitiated);
        if (!FakeRealtimeServer::waitFor([&] { return controller.isRecording(); })) {
            state.SkipWithError("recording did not start");
            break;
        }
        for (int i = 0; i < 10; ++i) {
            audio.deliver(0.2f);
            clock.advance(std::chrono::milliseconds(42));
        }
        controller.stopRecording();
        if (!FakeRealtimeServer::waitFor([&] { return clipboard.at.has_value(); }) || !completedAt) {
            state.SkipWithError("no text arrived");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*clipboard.at - *completedAt).count());
    }
}
BENCHMARK(BM_CompletedToClipboard)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("parlovox.realtime=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
