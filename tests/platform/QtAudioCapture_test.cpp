#include "platform/linux/audio/QtAudioInput.h"
#include "tests/support/PrivatePulseServer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

class QtAudioCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new PrivatePulseServer;
        if (!server->start(48000))
            reason = server->reason();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
    }

    static inline PrivatePulseServer* server = nullptr;
    static inline QString reason;
};

TEST_F(QtAudioCaptureTest, ListsTheServersInputWithTheDefaultMarked)
{
    QtAudioInput input;
    const QList<AudioDeviceInfo> devices = input.devices();
    ASSERT_FALSE(devices.isEmpty());
    const auto defaults = std::count_if(devices.begin(), devices.end(), [](const auto& d) { return d.isDefault; });
    EXPECT_EQ(defaults, 1);
    const auto format = input.inputFormat(QString());
    ASSERT_TRUE(format.has_value());
    EXPECT_GT(format->sampleRate, 0);
    EXPECT_GT(format->channelCount, 0);
}

TEST_F(QtAudioCaptureTest, CapturesFullFloatBuffersOnAnotherThreadUntilStopped)
{
    QtAudioInput input;
    const auto format = input.inputFormat(QString());
    ASSERT_TRUE(format.has_value());

    std::mutex mutex;
    std::vector<qsizetype> frameCounts;
    std::vector<float> peaks;
    std::atomic<bool> formatsMatch{true};
    std::atomic<bool> offMainThread{true};
    QThread* mainThread = QThread::currentThread();
    QString error;
    ASSERT_TRUE(input.start(QString(), 2048, [&](const AudioBuffer& buffer) {
        float peak = 0;
        for (qsizetype i = 0; i < buffer.frameCount * buffer.format.channelCount; ++i)
            peak = std::max(peak, std::abs(buffer.samples[i]));
        if (!(buffer.format == *format))
            formatsMatch = false;
        if (QThread::currentThread() == mainThread)
            offMainThread = false;
        std::lock_guard lock(mutex);
        frameCounts.push_back(buffer.frameCount);
        peaks.push_back(peak);
    }, &error)) << error.toStdString();

    // Four buffers are about 170 ms of audio at 48 kHz.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        std::lock_guard lock(mutex);
        return frameCounts.size() >= 4;
    }, 10000));
    input.stop();
    size_t seen;
    {
        std::lock_guard lock(mutex);
        seen = frameCounts.size();
    }
    QTest::qWait(100);
    std::lock_guard lock(mutex);
    EXPECT_EQ(frameCounts.size(), seen) << "no buffer after stop";
    ASSERT_GE(frameCounts.size(), 4u);
    // Every buffer but the flushed remainder at stop is full.
    for (size_t i = 0; i + 1 < frameCounts.size(); ++i)
        EXPECT_EQ(frameCounts[i], 2048);
    EXPECT_GT(frameCounts.back(), 0);
    EXPECT_LE(frameCounts.back(), 2048);
    EXPECT_TRUE(formatsMatch);
    EXPECT_TRUE(offMainThread);
    EXPECT_GT(*std::max_element(peaks.begin(), peaks.end()), 0.01f) << "the sine source is audible";
}

TEST_F(QtAudioCaptureTest, RestartsAfterStopAndStopIsSafeTwice)
{
    QtAudioInput input;
    for (int round = 0; round < 2; ++round) {
        std::atomic<int> buffers{0};
        QString error;
        ASSERT_TRUE(input.start(QString(), 1024, [&](const AudioBuffer&) { ++buffers; }, &error));
        EXPECT_TRUE(QTest::qWaitFor([&] { return buffers > 1; }, 10000));
        input.stop();
        input.stop();
    }
}

} // namespace
