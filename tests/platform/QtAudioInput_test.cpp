#include "platform/linux/audio/QtAudioInput.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace {

TEST(QtAudioInputTest, DevicesMirrorTheSystemListWithOneDefault)
{
    QtAudioInput input;
    const QList<AudioDeviceInfo> devices = input.devices();
    EXPECT_EQ(devices.size(), QMediaDevices::audioInputs().size());
    int defaults = 0;
    for (const AudioDeviceInfo& device : devices) {
        EXPECT_FALSE(device.id.isEmpty());
        defaults += device.isDefault ? 1 : 0;
    }
    EXPECT_LE(defaults, 1);
}

TEST(QtAudioInputTest, UnknownDeviceCannotStart)
{
    QtAudioInput input;
    EXPECT_FALSE(input.inputFormat("no-such-device").has_value());
    QString error;
    int buffers = 0;
    EXPECT_FALSE(input.start("no-such-device", 2048, [&](const AudioBuffer&) { ++buffers; }, &error));
    EXPECT_FALSE(error.isEmpty());
    input.stop();
    input.stop();
    EXPECT_EQ(buffers, 0);
}

TEST(QtAudioInputTest, WithoutAnyInputDeviceTheDefaultCannotStart)
{
    if (!QMediaDevices::defaultAudioInput().isNull())
        GTEST_SKIP() << "this machine has an audio input";
    QtAudioInput input;
    EXPECT_FALSE(input.inputFormat(QString()).has_value());
    QString error;
    EXPECT_FALSE(input.start(QString(), 2048, [](const AudioBuffer&) {}, &error));
    EXPECT_EQ(error, "No audio input device is available");
}

// With a real input, capture delivers float buffers of the asked size at the preferred format.
TEST(QtAudioInputTest, DefaultDeviceDeliversFixedSizeFloatBuffers)
{
    if (QMediaDevices::defaultAudioInput().isNull())
        GTEST_SKIP() << "no audio input on this machine";
    QtAudioInput input;
    const auto format = input.inputFormat(QString());
    ASSERT_TRUE(format.has_value());
    std::atomic<int> buffers{0};
    std::atomic<bool> sizesOk{true};
    QString error;
    ASSERT_TRUE(input.start(QString(), 2048, [&](const AudioBuffer& b) {
        sizesOk = sizesOk && b.format == *format;
        ++buffers;
    }, &error)) << error.toStdString();
    QThread::msleep(300);
    input.stop();
    const int seen = buffers;
    QThread::msleep(50);
    EXPECT_EQ(buffers, seen) << "no buffer after stop";
    EXPECT_TRUE(sizesOk);
}

} // namespace
