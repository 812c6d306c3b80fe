// Continuous listening must cost less than 5% of one core: CPU seconds spent
// per second of audio, over at least 60 s of real speech (the pocketsphinx
// test recordings joined and repeated), must stay below 0.05. Checking a
// spotted phrase adds its time to the detection latency (goal: end of
// phrase to detection below 0.5 s).
#include "platform/linux/sphinx/SphinxModel.h"
#include "platform/linux/sphinx/SphinxNoiseSuppressor.h"
#include "platform/linux/sphinx/SphinxPhraseVerifier.h"
#include "platform/linux/sphinx/SphinxRecognizerFactory.h"
#include "tests/support/WavWriter.h"
#include "tests/support/SpeechSamples.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr double kMinimumSeconds = 60.0;

// The recordings back to back, repeated until there is at least a minute.
std::vector<float> speech()
{
    QStringList files = SpeechSamples::unrelatedSpeech();
    files.prepend(SpeechSamples::goForward());
    std::vector<float> samples;
    while (double(samples.size()) / 16000 < kMinimumSeconds) {
        for (const QString& file : files) {
            const auto audio = SpeechSamples::load(file);
            if (!audio)
                return {};
            samples.insert(samples.end(), audio->samples.begin(), audio->samples.end());
        }
    }
    return samples;
}

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

// The whole path as a user runs it: `parlovox --listen` on the file (model
// loading included), CPU time of the child per second of audio.
static void BM_ListenCommandCpuPerAudioSecond(benchmark::State& state)
{
    const std::vector<float> samples = speech();
    if (samples.empty()) {
        state.SkipWithError("pocketsphinx-testdata is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("speech.wav");
    WavWriter::write(path, AudioFormat{16000, 1}, samples);
    const double audioSeconds = double(samples.size()) / 16000;

    double cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        const double before = childCpuSeconds();
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(PARLOVOX_EXECUTABLE, {"--listen", path});
        if (!process.waitForFinished(300'000) || process.exitCode() != 0) {
            state.SkipWithError("parlovox --listen failed");
            return;
        }
        cpu += childCpuSeconds() - before;
        ++runs;
    }
    state.counters["audio_s"] = audioSeconds;
    state.counters["cpu_s_per_audio_s"] = cpu / runs / audioSeconds;
}
BENCHMARK(BM_ListenCommandCpuPerAudioSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

// The recognizer alone, as the capture thread drives it: 1024-frame buffers at 48 kHz.
static void BM_PhraseSpottingCpuPerAudioSecond(benchmark::State& state)
{
    std::vector<float> samples = speech();
    SphinxRecognizerFactory factory;
    auto recognizer = factory.createRecognizer("de-DE");
    if (samples.empty() || !recognizer) {
        state.SkipWithError("pocketsphinx or its test data is not installed");
        return;
    }
    // Upsampled so the resampler's share is counted too.
    std::vector<float> input;
    input.reserve(samples.size() * 3);
    for (float sample : samples)
        input.insert(input.end(), 3, sample);
    const AudioFormat format{48000, 1};

    double audioSeconds = 0;
    for (auto _ : state) {
        auto request = recognizer->createRequest({true, true, {"hey vorni", "heyvorni", "hai vorni"}});
        auto task = recognizer->startTask(request, [](const auto&, const auto&) {});
        for (size_t first = 0; first < input.size(); first += 1024) {
            const size_t count = std::min<size_t>(1024, input.size() - first);
            request->append(AudioBuffer{input.data() + first, qsizetype(count), format});
        }
        request->endAudio();
        QCoreApplication::processEvents();
        audioSeconds += double(input.size()) / format.sampleRate;
    }
    // kIsRate divides by the CPU time of the run: audio seconds per CPU second.
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PhraseSpottingCpuPerAudioSecond)->Unit(benchmark::kMillisecond)->Iterations(2);

// One check of a spotted phrase that stands: the phone decoder over each
// window of speech; with argument 1 the phrase is also put to the word decoder,
// as one whose sounds are near but not sure is.
static void BM_CheckingOneSpottedPhrase(benchmark::State& state)
{
    const auto model = SphinxModel::locate("de-DE", SphinxModel::defaultModelsDir(), SphinxModel::defaultUSEnglishDir());
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());
    if (!model || model->phoneLanguageModel.isEmpty() || !audio) {
        state.SkipWithError("pocketsphinx or its test data is not installed");
        return;
    }
    const std::vector<int16_t> window = SpeechSamples::pcm16(*audio, size_t(SphinxPhraseVerifier::kWindowSeconds * 16000));
    std::vector<int16_t> cleaned;
    SphinxNoiseSuppressor().process(window.data(), window.size(), cleaned);
    const SphinxPhraseVerifier::Hearing recorded{window.data(), window.size()};
    const SphinxPhraseVerifier::Hearing withoutNoise{cleaned.data(), cleaned.size()};
    SphinxTuning tuning;
    if (state.range(0) == 1)
        tuning.verifySureDistanceShare = 0;
    SphinxPhraseVerifier verifier({model->acousticModel, model->phoneLanguageModel, model->dictionary, model->checkLanguageModel},
                                  tuning);
    // The phrase said in the audio, so every window of both hearings is decoded (a rejection stops early).
    const QList<QStringList> phrases{QString("G OW F AO R W ER D").split(' ')};
    // Also loads the model.
    if (verifier.judge(recorded, withoutNoise, phrases).verdict != SphinxPhraseVerifier::Verdict::confirmed) {
        state.SkipWithError("the phrase said is not confirmed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(verifier.judge(recorded, withoutNoise, phrases));
    state.SetLabel(state.range(0) == 1 ? "sounds and words" : "sounds");
}
BENCHMARK(BM_CheckingOneSpottedPhrase)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
