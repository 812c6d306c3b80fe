#include "platform/linux/audio/WavFile.h"
#include "tests/support/WavWriter.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

const std::vector<float> kStereo = {0.0f, 0.5f, -0.5f, 0.25f, 1.0f, -1.0f};

QByteArray patch32(QByteArray bytes, qsizetype offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

QByteArray patch16(QByteArray bytes, qsizetype offset, quint16 value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

}  // namespace

TEST(WavFileTest, ReadsEachEncodingAndSkipsOtherChunks)
{
    struct Case {
        const char* name;
        WavWriter::Options options;
        float tolerance;
    };
    const Case cases[] = {
        {"int16", {WavWriter::Encoding::int16, false}, 1.0f / 16384},
        {"int16 with LIST", {WavWriter::Encoding::int16, true}, 1.0f / 16384},
        {"float32", {WavWriter::Encoding::float32, true}, 0.0f},
        {"float32 extensible", {WavWriter::Encoding::float32Extensible, false}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto wav = WavFile::parse(WavWriter::encode({44100, 2}, kStereo, c.options), &error);
        ASSERT_TRUE(wav) << error.toStdString();
        EXPECT_EQ(wav->format, (AudioFormat{44100, 2}));
        EXPECT_EQ(wav->frameCount(), 3);
        ASSERT_EQ(wav->samples.size(), kStereo.size());
        for (size_t i = 0; i < kStereo.size(); ++i)
            EXPECT_NEAR(wav->samples[i], kStereo[i], c.tolerance) << i;
    }
}

TEST(WavFileTest, StreamedLengthMeansUpToTheEndOfTheFile)
{
    // sox and espeak-ng writing to a pipe leave 0xFFFFFFFF as the data length.
    const QByteArray valid = WavWriter::encode({16000, 1}, {0.1f, 0.2f, 0.3f});
    const QByteArray streamed = patch32(valid, 40, 0xFFFFFFFF);
    const auto wav = WavFile::parse(streamed);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->frameCount(), 3);
}

TEST(WavFileTest, RejectsMalformedFilesWithAReason)
{
    const QByteArray valid = WavWriter::encode({48000, 2}, kStereo);
    // Offsets in the plain layout: 22 channels, 24 rate, 32 block align, 34 bits, 36 "data", 40 data size.
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not RIFF", QByteArray("RIFX") + valid.mid(4)},
        {"not WAVE", valid.left(8) + "AVI " + valid.mid(12)},
        {"truncated header", valid.left(20)},
        {"format chunk cut short", valid.left(30)},
        {"no data chunk", valid.left(36)},
        {"data longer than file", patch32(valid, 40, 1000)},
        {"data cut off", valid.left(valid.size() - 3)},
        {"zero channels", patch16(valid, 22, 0)},
        {"zero rate", patch32(valid, 24, 0)},
        {"24-bit", patch16(patch16(valid, 34, 24), 32, 6)},
        {"block align mismatch", patch16(valid, 32, 3)},
        {"data before format", QByteArray("RIFF\x10\x00\x00\x00WAVEdata\x00\x00\x00\x00", 20)},
        {"huge chunk size", patch32(valid, 16, 0xFFFFFFF0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(WavFile::parse(c.bytes, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(WavFileTest, SurvivesEveryTruncationAndRandomDamage)
{
    const QByteArray valid = WavWriter::encode({8000, 3}, WavWriter::sine({8000, 3}, 0.01, 440, 0.5),
                                               {WavWriter::Encoding::float32Extensible, true});
    // The data chunk comes last, so every cut leaves a chunk shorter than declared.
    for (qsizetype length = 0; length < valid.size(); ++length) {
        QString error;
        EXPECT_FALSE(WavFile::parse(valid.left(length), &error)) << length;
        EXPECT_FALSE(error.isEmpty()) << length;
    }
    QRandomGenerator random(1234);
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = valid;
        for (int flips = 0; flips < 4; ++flips)
            damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
        const auto wav = WavFile::parse(damaged);
        if (wav) {
            EXPECT_GT(wav->format.channelCount, 0);
            EXPECT_GT(wav->format.sampleRate, 0);
        }
    }
}

TEST(WavFileTest, LoadReportsAMissingFile)
{
    QString error;
    EXPECT_FALSE(WavFile::load("/nonexistent/dir/file.wav", &error));
    EXPECT_TRUE(error.contains("/nonexistent/dir/file.wav"));
}
