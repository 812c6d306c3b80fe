#include "platform/linux/sphinx/SphinxNoiseSuppressor.h"
#include "tests/support/SpeechSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

double rms(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

// Two seconds of steady noise, then "go forward ten meters" in the same noise.
std::vector<int16_t> speechAfterNoise(const std::vector<int16_t>& speech)
{
    std::mt19937 random(29);
    std::normal_distribution<double> noise(0, 300);
    std::vector<int16_t> mixed(32000 + speech.size());
    for (size_t i = 0; i < mixed.size(); ++i) {
        const double voice = i >= 32000 ? speech[i - 32000] : 0;
        mixed[i] = int16_t(std::clamp(voice + noise(random), -32768.0, 32767.0));
    }
    return mixed;
}

std::vector<int16_t> cleanedInChunks(const std::vector<int16_t>& audio, size_t chunk)
{
    SphinxNoiseSuppressor suppressor;
    std::vector<int16_t> cleaned;
    for (size_t at = 0; at < audio.size(); at += chunk)
        suppressor.process(audio.data() + at, std::min(chunk, audio.size() - at), cleaned);
    return cleaned;
}

} // namespace

TEST(SphinxNoiseSuppressorTest, TakesOutSteadyNoiseAndKeepsTheSpeech)
{
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());
    if (!audio)
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    ASSERT_TRUE(SphinxNoiseSuppressor().available());
    const std::vector<int16_t> mixed = speechAfterNoise(SpeechSamples::pcm16(*audio));

    const std::vector<int16_t> cleaned = cleanedInChunks(mixed, 1024);

    // Every whole 10 ms frame comes out; the rest waits for more audio.
    ASSERT_EQ(cleaned.size(), mixed.size() / 160 * 160);
    // Once it has learned the noise (its second second), at most a third is left...
    EXPECT_LT(rms(cleaned, 16000, 32000), rms(mixed, 16000, 32000) / 3);
    // ...while the speech keeps most of its strength.
    EXPECT_GT(rms(cleaned, 32000, cleaned.size()), rms(mixed, 32000, cleaned.size()) * 0.6);
}

TEST(SphinxNoiseSuppressorTest, HowTheAudioIsCutIntoBuffersChangesNothing)
{
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());
    if (!audio)
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    const std::vector<int16_t> mixed = speechAfterNoise(SpeechSamples::pcm16(*audio));

    // 64 ms buffers as the microphone gives them, odd sizes that split frames, one call.
    EXPECT_EQ(cleanedInChunks(mixed, 333), cleanedInChunks(mixed, 1024));
    EXPECT_EQ(cleanedInChunks(mixed, mixed.size()), cleanedInChunks(mixed, 1024));
}
