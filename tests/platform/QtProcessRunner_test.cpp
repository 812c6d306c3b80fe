#include "platform/linux/proc/QtProcessRunner.h"
#include "tests/support/WaitFor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

std::optional<ProcessRunner::Output> runAndWait(QtProcessRunner& runner, const QString& program,
                                                const QStringList& arguments, std::chrono::milliseconds timeout)
{
    std::optional<ProcessRunner::Output> result;
    int calls = 0;
    runner.runCaptured(program, arguments, timeout, [&](ProcessRunner::Output output) {
        ++calls;
        result = std::move(output);
    });
    // Never answered from inside the call.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(waitFor([&] { return calls > 0; }, 10000));
    QTest::qWait(20);
    EXPECT_EQ(calls, 1);
    return result;
}

TEST(QtProcessRunnerCaptured, CapturesBothStreamsAndTheExitStatus)
{
    QtProcessRunner runner;
    const auto out = runAndWait(runner, "sh", {"-c", "printf 'out\\nline'; printf err >&2; exit 3"}, 5000ms);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->launched);
    EXPECT_FALSE(out->timedOut);
    EXPECT_EQ(out->exitStatus, 3);
    EXPECT_EQ(out->standardOutput, QByteArray("out\nline"));
    EXPECT_EQ(out->standardError, QByteArray("err"));
    EXPECT_TRUE(out->error.isEmpty());
}

TEST(QtProcessRunnerCaptured, ArgumentsAreNeverInterpretedByAShell)
{
    QtProcessRunner runner;
    const auto out = runAndWait(runner, "printf", {"%s|", "$(echo no)", "-t x", "a b"}, 5000ms);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->standardOutput, QByteArray("$(echo no)|-t x|a b|"));
}

TEST(QtProcessRunnerCaptured, AHangingChildIsKilledAtTheTimeOut)
{
    QtProcessRunner runner;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto out = runAndWait(runner, "sh", {"-c", "echo started; exec sleep 30"}, 300ms);
    ASSERT_TRUE(out);
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_TRUE(out->launched);
    EXPECT_TRUE(out->timedOut);
    EXPECT_EQ(out->exitStatus, -1);
    EXPECT_EQ(out->standardOutput, QByteArray("started\n"));
    EXPECT_EQ(out->error, "timed out after 300 ms");
}

TEST(QtProcessRunnerBlocking, RunsToTheEndAndGivesTheExitStatus)
{
    QtProcessRunner runner;
    const ProcessRunner::Result result = runner.run("sh", {"-c", "exit 4"}, 5000ms);
    EXPECT_TRUE(result.launched);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 4);
}

TEST(QtProcessRunnerBlocking, AHangingChildIsKilledAtTheTimeOut)
{
    QtProcessRunner runner;
    QElapsedTimer elapsed;
    elapsed.start();
    const ProcessRunner::Result result = runner.run("sleep", {"30"}, 300ms);
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_TRUE(result.launched);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitStatus, -1);
    EXPECT_EQ(result.error, "timed out after 300 ms");
}

TEST(QtProcessRunnerCaptured, AMissingProgramIsReportedAsALaunchFailure)
{
    QtProcessRunner runner;
    const auto out = runAndWait(runner, "/nonexistent/parlovox-no-such-program", {}, 5000ms);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->launched);
    EXPECT_FALSE(out->error.isEmpty());
}

TEST(QtProcessRunnerDetached, StartsTheProgramAndReturnsWithoutWaitingForIt)
{
    QtProcessRunner runner;
    QTemporaryDir dir;
    const QString marker = dir.path() + "/marker";
    QElapsedTimer elapsed;
    elapsed.start();
    QString error;
    // The child outlives the call: it writes its marker only after a while.
    ASSERT_TRUE(runner.startDetached("sh", {"-c", "sleep 0.3; echo \"$1\" > \"$2\"; echo noise >&2", "sh", "ran", marker},
                                     error))
        << error.toStdString();
    EXPECT_LT(elapsed.elapsed(), 300);
    EXPECT_FALSE(QFile::exists(marker));
    ASSERT_TRUE(waitFor([&] { return QFileInfo(marker).size() > 0; }, 10000));
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("ran\n"));
}

TEST(QtProcessRunnerDetached, AMissingProgramIsReported)
{
    QtProcessRunner runner;
    QString error;
    EXPECT_FALSE(runner.startDetached("/nonexistent/parlovox-no-such-program", {}, error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
