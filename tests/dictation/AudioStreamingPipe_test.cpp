#include "dictation/AudioStreamingPipe.h"
#include "platform/linux/audio/WavFileAudioInput.h"
#include "tests/support/WavWriter.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <vector>

namespace {

struct Output {
    std::mutex mutex;
    QByteArray pcm;
    std::vector<qsizetype> chunkSizes;
    std::vector<float> levels;
};

std::unique_ptr<AudioStreamingPipe> makePipe(const AudioFormat& format, Output& out)
{
    return AudioStreamingPipe::create(
        format,
        [&out](const QByteArray& chunk) {
            std::lock_guard lock(out.mutex);
            out.pcm += chunk;
            out.chunkSizes.push_back(chunk.size());
        },
        [&out](float level) {
            std::lock_guard lock(out.mutex);
            out.levels.push_back(level);
        });
}

std::vector<qint16> samplesOf(const QByteArray& pcm)
{
    std::vector<qint16> out(size_t(pcm.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    return out;
}

}  // namespace

TEST(AudioStreamingPipeTest, CreateRefusesFormatsItCannotConvert)
{
    Output out;
    EXPECT_FALSE(makePipe({0, 1}, out));
    EXPECT_FALSE(makePipe({48000, 0}, out));
    EXPECT_FALSE(makePipe({-44100, 2}, out));
    EXPECT_TRUE(makePipe({48000, 2}, out));
    EXPECT_TRUE(makePipe({24000, 1}, out));
}

TEST(AudioStreamingPipeTest, LevelIsMeanAbsoluteOfChannelZeroTimesFourCappedAtOne)
{
    struct Case {
        const char* name;
        int channels;
        std::vector<float> samples;
        float expected;
    };
    const Case cases[] = {
        {"silence", 1, {0, 0, 0, 0}, 0.0f},
        {"mono", 1, {0.1f, -0.1f, 0.05f, -0.05f}, 0.3f},
        {"capped", 1, {0.5f, -0.5f}, 1.0f},
        {"stereo uses channel 0 only", 2, {0.02f, 0.9f, -0.02f, -0.9f}, 0.08f},
        {"no frames", 1, {}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Output out;
        auto pipe = makePipe({48000, c.channels}, out);
        ASSERT_TRUE(pipe);
        pipe->process({c.samples.data(), qsizetype(c.samples.size()) / c.channels, {48000, c.channels}});
        ASSERT_EQ(out.levels.size(), 1u);
        EXPECT_NEAR(out.levels[0], c.expected, 1e-6);
    }
}

TEST(AudioStreamingPipeTest, ConvertsAnyRateAndChannelCountToTheRightAmountOf24kHzMono)
{
    // Channel 0 carries a 440 Hz tone; the other channels a different, louder one,
    // so a wrong channel or rate shows in the output.
    for (const AudioFormat format : {AudioFormat{48000, 1}, AudioFormat{44100, 2}, AudioFormat{16000, 1},
                                     AudioFormat{96000, 4}}) {
        SCOPED_TRACE(format.sampleRate * 10 + format.channelCount);
        const double seconds = 1.5;
        std::vector<float> samples = WavWriter::sine(format, seconds, 440, 0.1);
        for (size_t i = 0; i < samples.size(); ++i) {
            if (i % size_t(format.channelCount) != 0)
                samples[i] = 0.8f * float(std::sin(double(i) * 0.3));
        }
        Output out;
        auto pipe = makePipe(format, out);
        ASSERT_TRUE(pipe);
        const qsizetype frames = qsizetype(samples.size()) / format.channelCount;
        for (qsizetype first = 0; first < frames; first += 2048) {
            const qsizetype count = std::min<qsizetype>(2048, frames - first);
            pipe->process({samples.data() + first * format.channelCount, count, format});
        }
        const qsizetype expectedBytes = qsizetype(seconds * 24000 * 2);
        // The stream is never flushed: what is missing is at most one buffer's chunk
        // plus the resampler's filter delay (tens of milliseconds).
        const qsizetype oneChunk = qsizetype(2048.0 * 24000 / format.sampleRate) * 2 + 128;
        const qsizetype filterDelay = 2400;  // 50 ms
        EXPECT_LE(out.pcm.size(), expectedBytes);
        EXPECT_GE(out.pcm.size(), expectedBytes - oneChunk - filterDelay);

        // A continuous 440 Hz tone of amplitude 0.1: ~880 zero crossings a second,
        // no jumps between chunks, peaks near 3277 once the filter has settled.
        const auto pcm = samplesOf(out.pcm);
        ASSERT_GT(pcm.size(), 24000u);
        int crossings = 0;
        int maxStep = 0;
        int peak = 0;
        for (size_t i = 2400; i < pcm.size(); ++i) {
            if ((pcm[i - 1] < 0) != (pcm[i] < 0))
                ++crossings;
            maxStep = std::max(maxStep, std::abs(pcm[i] - pcm[i - 1]));
            peak = std::max(peak, std::abs(int(pcm[i])));
        }
        const double measuredSeconds = double(pcm.size() - 2400) / 24000;
        EXPECT_NEAR(crossings / measuredSeconds, 880, 20);
        EXPECT_LT(maxStep, 400);  // 2*pi*440/24000 * 3277 = 377
        EXPECT_NEAR(peak, 3277, 100);
    }
}

TEST(AudioStreamingPipeTest, AWavFileRecordedAt48kHzStreamsThroughThePipe)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("speech.wav");
    const AudioFormat format{48000, 2};
    // Two seconds: a tone of amplitude 0.1 on the left, louder noise-like tone on the right.
    ASSERT_TRUE(WavWriter::write(path, format, WavWriter::sine(format, 2.0, 300, 0.1, {1.0f, 5.0f})));

    WavFileAudioInput input(path);
    const auto inputFormat = input.inputFormat(QString());
    ASSERT_TRUE(inputFormat);
    Output out;
    auto pipe = makePipe(*inputFormat, out);
    ASSERT_TRUE(pipe);
    std::promise<void> finished;
    input.setFinishedHandler([&] { finished.set_value(); });
    QString error;
    ASSERT_TRUE(input.start(QString(), 2048, [&](const AudioBuffer& buffer) { pipe->process(buffer); }, &error));
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    input.stop();

    // 2 s of 24 kHz 16-bit mono, give or take one 2048-frame buffer's chunk.
    EXPECT_NEAR(double(out.pcm.size()), 96000.0, 2048.0 + 128);
    ASSERT_EQ(out.levels.size(), 47u);  // ceil(96000 / 2048)
    // Mean |0.1 sin| = 0.0637, times 4; the full buffers all measure the same.
    for (size_t i = 0; i + 1 < out.levels.size(); ++i)
        EXPECT_NEAR(out.levels[i], 4 * 0.1 * 2 / M_PI, 0.01) << i;
    for (qsizetype size : out.chunkSizes)
        EXPECT_LE(size, (1024 + 64) * 2);
}
