#include "platform/linux/audio/WavFileAudioInput.h"
#include "tests/support/WavWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A ramp makes every frame distinct, so order and completeness are visible.
std::vector<float> ramp(int frames, int channels)
{
    std::vector<float> out;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out.push_back(float(f) / 32768.0f * (c == 0 ? 1.0f : -1.0f));
    return out;
}

struct Collected {
    std::mutex mutex;
    std::vector<qsizetype> bufferSizes;
    std::vector<float> samples;
    AudioFormat format;
};

}  // namespace

class WavFileAudioInputTest : public ::testing::Test {
protected:
    QString makeFile(const AudioFormat& format, int frames)
    {
        const QString path = dir.filePath("input.wav");
        EXPECT_TRUE(WavWriter::write(path, format, ramp(frames, format.channelCount)));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(WavFileAudioInputTest, DeliversEveryFrameInOrderInBuffersOfTheRequestedSize)
{
    const QString path = makeFile({22050, 2}, 5000);
    WavFileAudioInput input(path);
    EXPECT_EQ(input.inputFormat(QString()), (AudioFormat{22050, 2}));
    ASSERT_EQ(input.devices().size(), 1);
    EXPECT_EQ(input.devices().first().id, path);

    Collected got;
    std::promise<void> finished;
    input.setFinishedHandler([&] { finished.set_value(); });
    QString error;
    ASSERT_TRUE(input.start(QString(), 2048, [&](const AudioBuffer& buffer) {
        std::lock_guard lock(got.mutex);
        got.format = buffer.format;
        got.bufferSizes.push_back(buffer.frameCount);
        got.samples.insert(got.samples.end(), buffer.samples, buffer.samples + buffer.frameCount * 2);
    }, &error)) << error.toStdString();
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    input.stop();

    EXPECT_EQ(got.format, (AudioFormat{22050, 2}));
    EXPECT_EQ(got.bufferSizes, (std::vector<qsizetype>{2048, 2048, 904}));
    const auto expected = ramp(5000, 2);
    ASSERT_EQ(got.samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(got.samples[i], expected[i], 1.0 / 32768) << i;
}

TEST_F(WavFileAudioInputTest, RealTimePacingStopsPromptlyAndDeliversNothingAfterStop)
{
    // Ten seconds of audio at real-time pace: stop() must not wait for the file to end.
    const QString path = makeFile({8000, 1}, 80000);
    WavFileAudioInput input(path, WavFileAudioInput::Pacing::realTime);
    std::atomic<int> calls{0};
    std::promise<void> first;
    QString error;
    ASSERT_TRUE(input.start(path, 800, [&](const AudioBuffer&) {
        if (calls++ == 0)
            first.set_value();
    }, &error));
    ASSERT_EQ(first.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    input.stop();
    const int afterStop = calls;
    EXPECT_LT(afterStop, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(calls, afterStop);
    input.stop();  // twice is fine
}

TEST_F(WavFileAudioInputTest, StartFailsWithAReasonForBadInput)
{
    const QString broken = dir.filePath("broken.wav");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WavWriter::encode({48000, 1}, ramp(100, 1)).left(50));
    file.close();

    struct Case {
        const char* name;
        QString path;
        QString device;
        int frames;
    };
    const QString good = makeFile({48000, 1}, 100);
    const Case cases[] = {
        {"missing file", dir.filePath("missing.wav"), QString(), 2048},
        {"truncated file", broken, QString(), 2048},
        {"other device", good, "alsa_input.usb", 2048},
        {"zero frames per buffer", good, QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavFileAudioInput input(c.path);
        QString error;
        EXPECT_FALSE(input.start(c.device, c.frames, [](const AudioBuffer&) {}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(WavFileAudioInput(broken).inputFormat(QString()));
}
