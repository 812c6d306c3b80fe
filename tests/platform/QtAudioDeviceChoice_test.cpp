// Which input the real microphone path records from, on a private PulseAudio
// server with several sine-wave sources: each has a frequency of its own, so the
// captured samples tell which source they came from.
#include "dictation/RecordingController.h"
#include "platform/linux/audio/QtAudioInput.h"
#include "tests/support/DictationRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/WaitFor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

constexpr double kDefaultHz = 440;  // the server's default input
constexpr double kHighHz = 3000;
constexpr double kUnpluggedHz = 1200;
const QString kHighId = QStringLiteral("parlovox_high");
const QString kUnpluggedId = QStringLiteral("parlovox_unplugged");
const QString kGoneId = QStringLiteral("parlovox_gone");  // a name of its own per test: no leftovers shared

QString sineSource(const QString& name, double hz)
{
    return QStringLiteral("module-sine-source source_name=%1 frequency=%2 rate=48000").arg(name).arg(hz);
}

// Keeps the first channel of every buffer handed out, on whatever thread it comes.
class SampleLog {
public:
    void add(const AudioBuffer& buffer)
    {
        std::lock_guard lock(mutex_);
        rate_ = buffer.format.sampleRate;
        for (qsizetype i = 0; i < buffer.frameCount; ++i)
            samples_.push_back(buffer.samples[i * buffer.format.channelCount]);
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        samples_.clear();
    }
    size_t frames() const
    {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }
    // From the sign changes; 0 for silence.
    double frequency() const
    {
        std::lock_guard lock(mutex_);
        if (samples_.size() < 2 || rate_ <= 0)
            return 0;
        int crossings = 0;
        for (size_t i = 1; i < samples_.size(); ++i)
            crossings += (samples_[i - 1] < 0) != (samples_[i] < 0) ? 1 : 0;
        return crossings * double(rate_) / (2.0 * double(samples_.size()));
    }

private:
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    int rate_ = 0;
};

// The real input, with what it was asked to open and what it delivered on record.
class ObservedInput final : public AudioInput {
public:
    QList<AudioDeviceInfo> devices() const override { return real.devices(); }
    std::optional<AudioFormat> inputFormat(const QString& deviceId) const override { return real.inputFormat(deviceId); }
    bool start(const QString& deviceId, int framesPerBuffer, BufferHandler onBuffer, QString* error) override
    {
        startedWith = deviceId;
        return real.start(deviceId, framesPerBuffer,
                          [this, onBuffer = std::move(onBuffer)](const AudioBuffer& buffer) {
                              log.add(buffer);
                              onBuffer(buffer);
                          },
                          error);
    }
    void stop() override { real.stop(); }

    QtAudioInput real;
    SampleLog log;
    QString startedWith;
};

bool lists(const AudioInput& input, const QString& id)
{
    const QList<AudioDeviceInfo> devices = input.devices();
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDeviceInfo& d) { return d.id == id; });
}

class QtAudioDeviceChoiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new PrivatePulseServer;
        if (!server->start(48000)) {
            reason = server->reason();
            return;
        }
        // Loaded before anything asks Qt Multimedia for devices.
        highModule = server->loadModule(sineSource(kHighId, kHighHz));
        loadError = server->reason();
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
        ASSERT_GE(highModule, 0) << loadError.toStdString();
    }

    // About half a second from the device; the frequency heard, 0 when nothing came.
    static double record(AudioInput& input, SampleLog& log, const QString& deviceId)
    {
        log.clear();
        QString error;
        const bool started = input.start(deviceId, 1024, [&log](const AudioBuffer& buffer) { log.add(buffer); }, &error);
        EXPECT_TRUE(started) << error.toStdString();
        if (!started)
            return 0;
        EXPECT_TRUE(waitFor([&] { return log.frames() >= 24000; }, 10000));
        input.stop();
        return log.frequency();
    }

    static inline PrivatePulseServer* server = nullptr;
    static inline QString reason;
    static inline QString loadError;
    static inline int highModule = -1;
};

TEST_F(QtAudioDeviceChoiceTest, RecordsFromTheSourceWithTheChosenId)
{
    QtAudioInput input;
    ASSERT_TRUE(waitFor([&] { return lists(input, kHighId); }, 5000));
    const QList<AudioDeviceInfo> devices = input.devices();
    const auto defaultDevice = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.isDefault; });
    ASSERT_NE(defaultDevice, devices.end());
    ASSERT_NE(defaultDevice->id, kHighId);

    struct Case {
        const char* name;
        QString deviceId;
        double hz;
    };
    // One input for every row: a switch back and forth must not keep the last device.
    const Case cases[] = {
        {"the second source", kHighId, kHighHz},
        {"no choice: the default", QString(), kDefaultHz},
        {"the second source again", kHighId, kHighHz},
        {"the default by its id", defaultDevice->id, kDefaultHz},
    };
    SampleLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(record(input, log, c.deviceId), c.hz, c.hz * 0.1);
    }
}

TEST_F(QtAudioDeviceChoiceTest, ASourceThatIsGoneCannotBeOpenedByItsId)
{
    const int module = server->loadModule(sineSource(kGoneId, kUnpluggedHz));
    ASSERT_GE(module, 0) << server->reason().toStdString();
    QtAudioInput input;
    ASSERT_TRUE(waitFor([&] { return lists(input, kGoneId); }, 5000));
    SampleLog log;
    EXPECT_NEAR(record(input, log, kGoneId), kUnpluggedHz, kUnpluggedHz * 0.1);

    ASSERT_TRUE(server->unloadModule(module)) << server->reason().toStdString();
    ASSERT_TRUE(waitFor([&] { return !lists(input, kGoneId); }, 5000));
    EXPECT_FALSE(input.inputFormat(kGoneId).has_value());
    QString error;
    EXPECT_FALSE(input.start(kGoneId, 1024, [&log](const AudioBuffer& buffer) { log.add(buffer); }, &error));
    EXPECT_EQ(error, "The audio input device is not available");
}

// The choice made in the recording window, through the recording controller:
// used while the source is there, the default with one log line while it is gone,
// and used again once it is back.
TEST_F(QtAudioDeviceChoiceTest, TheControllerRecordsTheChosenSourceOrTheDefaultWhileItIsGone)
{
    int module = server->loadModule(sineSource(kUnpluggedId, kUnpluggedHz));
    ASSERT_GE(module, 0) << server->reason().toStdString();
    ObservedInput input;
    ASSERT_TRUE(waitFor([&] { return lists(input, kUnpluggedId); }, 5000));

    DictationRig rig;
    RecordingController& controller = rig.make(&input);
    const QList<AudioDeviceInfo> offered = controller.microphoneChoice().available();
    const auto chosen = std::find_if(offered.begin(), offered.end(), [](const auto& d) { return d.id == kUnpluggedId; });
    ASSERT_NE(chosen, offered.end());
    controller.microphoneChoice().select(*chosen);

    enum class Change { none, unplug, plugBackIn };
    struct Case {
        const char* name;
        Change change;
        QString opens;  // the id the input is asked for; empty: the default
        double hz;
        int fallbackLines;
    };
    const Case cases[] = {
        {"present", Change::none, kUnpluggedId, kUnpluggedHz, 0},
        {"unplugged", Change::unplug, QString(), kDefaultHz, 1},
        {"plugged in again", Change::plugBackIn, kUnpluggedId, kUnpluggedHz, 0},
    };
    const QString fallbackLine = QString::fromUtf8("⚠️ Selected microphone \"") + kUnpluggedId
                                 + QString::fromUtf8("\" is not available — recording from the default input");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.change == Change::unplug) {
            ASSERT_TRUE(server->unloadModule(module)) << server->reason().toStdString();
            ASSERT_TRUE(waitFor([&] { return !lists(input, kUnpluggedId); }, 5000));
        } else if (c.change == Change::plugBackIn) {
            module = server->loadModule(sineSource(kUnpluggedId, kUnpluggedHz));
            ASSERT_GE(module, 0) << server->reason().toStdString();
            ASSERT_TRUE(waitFor([&] { return lists(input, kUnpluggedId); }, 5000));
        }

        input.log.clear();
        input.startedWith = QStringLiteral("(not started)");
        QStringList fallbacks;
        {
            LogCapture log;
            controller.startRecording(RecordingTrigger::userInitiated);
            ASSERT_TRUE(waitFor([&] { return !controller.isStarting(); }, 10000));
            fallbacks = log.matching(QStringLiteral("is not available"));
        }
        ASSERT_TRUE(controller.isRecording());
        EXPECT_EQ(input.startedWith, c.opens);
        EXPECT_EQ(fallbacks.size(), c.fallbackLines) << fallbacks.join('\n').toStdString();
        if (c.fallbackLines > 0) {
            EXPECT_EQ(fallbacks.first().trimmed(), fallbackLine);
        }
        EXPECT_TRUE(waitFor([&] { return input.log.frames() >= 24000; }, 10000));
        EXPECT_NEAR(input.log.frequency(), c.hz, c.hz * 0.1);

        // The controller's clock is a fake: it takes the half second heard.
        rig.clock.advance(std::chrono::milliseconds(500));
        QSignalSpy finished(&controller.delivery(), &TranscriptDelivery::transcriptionFinished);
        controller.stopRecording();
        ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 10000));
        // The choice outlives a recording without the device.
        EXPECT_EQ(rig.temp.stored("selectedMicrophoneID").toString(), kUnpluggedId);
    }
    EXPECT_TRUE(server->unloadModule(module));
}

} // namespace
