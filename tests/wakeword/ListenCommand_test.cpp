#include "tests/support/WavWriter.h"
#include "tests/support/TableTests.h"
#include "tests/support/SpeechSamples.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Result {
    int exitCode = -1;
    QStringList lines;  // standard output
    QString err;
};

Result listen(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(env);
    process.start(PARLOVOX_EXECUTABLE, QStringList{"--listen"} + arguments);
    Result result;
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

std::vector<float> silence(double seconds) { return std::vector<float>(size_t(seconds * 16000), 0.0f); }

class ListenCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(SpeechSamples::goForward()))
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        goForward = SpeechSamples::load(SpeechSamples::goForward())->samples;
    }

    QString write(const QString& name, const std::vector<std::vector<float>>& pieces)
    {
        std::vector<float> samples;
        for (const auto& piece : pieces)
            samples.insert(samples.end(), piece.begin(), piece.end());
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WavWriter::write(path, AudioFormat{16000, 1}, samples));
        return path;
    }

    static double secondsOf(const QString& line)
    {
        static const QRegularExpression format("^(\\d+\\.\\d\\d) go forward$");
        const auto match = format.match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        return match.captured(1).toDouble();
    }

    QTemporaryDir dir;
    std::vector<float> goForward;
};

} // namespace

TEST_F(ListenCommandTest, OneDetectionNearTheStart)
{
    const Result result = listen({write("goforward.wav", {goForward}), "--wake-word", "Go Forward", "--locale", "en-US"});

    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    ASSERT_EQ(result.lines.size(), 1) << result.lines.join(" | ").toStdString();
    const double at = secondsOf(result.lines.first());
    EXPECT_GT(at, 0.5);
    EXPECT_LT(at, 2.5);
    EXPECT_TRUE(result.err.contains("[WAKE] ✦ MATCH on \"go forward\""));
}

TEST_F(ListenCommandTest, WakePhraseIsNotHeardInUnrelatedSpeech)
{
    std::vector<std::vector<float>> pieces;
    for (const QString& file : SpeechSamples::unrelatedSpeech())
        pieces.push_back(SpeechSamples::load(file)->samples);

    const Result result = listen({write("unrelated.wav", pieces)});

    // About a dozen false alarms an hour are measured (bench/wake_det): in these
    // 34 seconds one may come ("four queen" of cards/002 today), more may not.
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_LE(result.lines.size(), 1) << result.lines.join(" | ").toStdString();
    EXPECT_TRUE(result.err.contains("wakeWord=\"hey vorni\""));
}

TEST_F(ListenCommandTest, TimeIsTheAudiosForDebounceAndRestart)
{
    // Played far faster than real time: with wall-clock time the second
    // phrase would fall inside the 2 s debounce and no restart would happen.
    const double length = double(goForward.size()) / 16000;
    const QString path = write("three.wav", {goForward, silence(1.0), goForward, silence(45.0), goForward});

    const Result result = listen({path, "--wake-word", "go forward", "--locale", "en-US"});

    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    ASSERT_EQ(result.lines.size(), 3) << result.lines.join(" | ").toStdString();
    const double first = secondsOf(result.lines[0]);
    EXPECT_NEAR(secondsOf(result.lines[1]) - first, length + 1.0, 0.3);
    EXPECT_NEAR(secondsOf(result.lines[2]) - first, 2 * length + 46.0, 0.3);
    EXPECT_EQ(result.err.count("[WAKE] ✓ Recognition task started"), 2);
}

TEST_F(ListenCommandTest, TheSameRecordingGivesTheSameDetections)
{
    // Audio that came before the listener was ready used to be dropped, more
    // or less of it from run to run, and the phrase here starts at once.
    const QString path = write("again.wav", {goForward, silence(0.5), goForward});
    const QStringList arguments{path, "--wake-word", "go forward", "--locale", "en-US"};

    const Result first = listen(arguments);
    const Result second = listen(arguments);
    const Result third = listen(arguments);

    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_FALSE(first.lines.isEmpty());
    EXPECT_EQ(second.lines, first.lines);
    EXPECT_EQ(third.lines, first.lines);
}

struct BadCall {
    std::string name;
    QStringList arguments;
};

class ListenCommandUsageTest : public ::testing::TestWithParam<BadCall> {};

TEST_P(ListenCommandUsageTest, ExitsWithTwo)
{
    QTemporaryDir dir;
    QStringList arguments = GetParam().arguments;
    arguments.replaceInStrings("GOOD", dir.filePath("good.wav"));
    ASSERT_TRUE(WavWriter::write(dir.filePath("good.wav"), AudioFormat{16000, 1}, silence(0.5)));
    QFile junk(dir.filePath("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a wave file");
    junk.close();
    arguments.replaceInStrings("JUNK", junk.fileName());

    const Result result = listen(arguments);

    EXPECT_EQ(result.exitCode, 2) << result.err.toStdString();
    EXPECT_TRUE(result.lines.isEmpty());
    EXPECT_TRUE(result.err.startsWith("parlovox: ")) << result.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Calls, ListenCommandUsageTest,
                         ::testing::Values(BadCall{"no_file", {}},
                                           BadCall{"missing_file", {"/nonexistent/speech.wav"}},
                                           BadCall{"not_a_wav_file", {"JUNK"}},
                                           BadCall{"unknown_option", {"GOOD", "--fast"}},
                                           BadCall{"wake_word_without_value", {"GOOD", "--wake-word"}},
                                           BadCall{"blank_wake_word", {"GOOD", "--wake-word", "  "}}),
                         CaseName{});
