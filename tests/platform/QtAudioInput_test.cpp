#include "platform/linux/audio/QtAudioInput.h"

#include <QAudioDevice>
#include <QMediaDevices>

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
    ASSERT_TRUE(QMediaDevices::defaultAudioInput().isNull()) << "runs without a sound server";
    QtAudioInput input;
    EXPECT_FALSE(input.inputFormat(QString()).has_value());
    QString error;
    EXPECT_FALSE(input.start(QString(), 2048, [](const AudioBuffer&) {}, &error));
    EXPECT_EQ(error, "No audio input device is available");
}

} // namespace
