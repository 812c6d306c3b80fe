// parlovox-ctl's dictation commands, as a key bound in the desktop's shortcut
// settings runs them: the real command on the private session bus, against the
// bus object over a recording controller that streams to the Realtime stand-in.
#include "app/DictationBusObject.h"
#include "app/SessionBusService.h"
#include "ctl/DictationCommands.h"
#include "tests/support/DictationRig.h"
#include "tests/support/TableTests.h"
#include "tests/support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct CtlResult {
    int code = -1;
    QString out;
    QString err;
};

// Runs parlovox-ctl while this thread keeps serving the bus.
CtlResult ctl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PARLOVOX_CTL), arguments);
    CtlResult result;
    if (!process.waitForStarted() || !waitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
        process.kill();
        process.waitForFinished(3000);
        result.err = QStringLiteral("parlovox-ctl did not finish");
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CtlResult dictation(const char* command) { return ctl({QStringLiteral("dictation"), QString::fromLatin1(command)}); }

class DictationCtl : public testing::Test, protected DictationRig {
protected:
    void SetUp() override
    {
        make();
        busObject = std::make_unique<DictationBusObject>(*controller);
        ASSERT_TRUE(bus.addObject(DictationBusObject::objectPath, busObject.get()));
        ASSERT_EQ(bus.start(), SessionBusService::Claim::claimed);
        QObject::connect(controller.get(), &RecordingController::stateChanged, controller.get(),
                [this] { states.append(controller->state()); });
    }

    // Audio of a few buffers, the clock moving along with it.
    void feed(int buffers)
    {
        for (int i = 0; i < buffers; ++i) {
            audio.deliver(0.2f);
            clock.advance(42ms);
            QCoreApplication::processEvents();
        }
    }

    // The stand-in answers the held commit with a transcript.
    void answerCommit(const QString& transcript)
    {
        ASSERT_TRUE(waitFor([&] { return realtime.messages("input_audio_buffer.commit").size() == 1; }));
        realtime.sendEvent({{"type", "input_audio_buffer.committed"}, {"item_id", "item_1"}, {"previous_item_id", QJsonValue()}});
        realtime.sendEvent({{"type", "conversation.item.input_audio_transcription.completed"},
                            {"item_id", "item_1"},
                            {"content_index", 0},
                            {"transcript", transcript}});
    }

    SessionBusService bus;
    std::unique_ptr<DictationBusObject> busObject;
    QList<DictationState> states;
};

// Two presses of a key bound to "toggle": one recording, one transcript, and
// the state as the user would query it in between.
TEST_F(DictationCtl, ToggleTwiceGivesOneDictation)
{
    realtime.script.answerCommit = false;  // held, so "processing" lasts
    EXPECT_EQ(dictation("status").out, "idle\n");

    const CtlResult first = dictation("toggle");
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, "starting\n");
    EXPECT_EQ(first.err.toStdString(), "");
    ASSERT_TRUE(waitFor([&] { return controller->isRecording(); }));
    EXPECT_EQ(dictation("status").out, "recording\n");
    feed(12);

    const CtlResult second = dictation("toggle");
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, "processing\n");
    EXPECT_EQ(second.err.toStdString(), "");
    EXPECT_EQ(dictation("status").out, "processing\n");

    answerCommit(QStringLiteral("Hallo Welt"));
    ASSERT_TRUE(waitFor([&] { return controller->state() == DictationState::idle; }));
    EXPECT_EQ(dictation("status").out, "idle\n");
    EXPECT_EQ(clipboard.history, QStringList{"Hallo Welt"});
    EXPECT_EQ(notifications.posted.size(), 1);
    EXPECT_EQ(realtime.connections().size(), 1);
    EXPECT_EQ(audio.startCount, 1);
    EXPECT_EQ(states, (QList<DictationState>{DictationState::starting, DictationState::recording,
                                             DictationState::processing, DictationState::idle}));
}

TEST_F(DictationCtl, StartWhileRecordingAndStopWhileIdleChangeNothing)
{
    const CtlResult idleStop = dictation("stop");
    EXPECT_EQ(idleStop.code, 0) << idleStop.err.toStdString();
    EXPECT_EQ(idleStop.out, "idle\n");
    EXPECT_TRUE(realtime.connections().isEmpty());
    EXPECT_TRUE(states.isEmpty());

    EXPECT_EQ(dictation("start").out, "starting\n");
    ASSERT_TRUE(waitFor([&] { return controller->isRecording(); }));
    const CtlResult again = dictation("start");
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, "recording\n");
    EXPECT_EQ(audio.startCount, 1);
    EXPECT_EQ(realtime.connections().size(), 1);

    const CtlResult wrong = dictation("pause");
    EXPECT_EQ(wrong.code, 2);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("dictation toggle"))) << wrong.err.toStdString();
    EXPECT_TRUE(controller->isRecording());

    feed(12);
    EXPECT_EQ(dictation("stop").out, "processing\n");
    ASSERT_TRUE(waitFor([&] { return controller->state() == DictationState::idle; }));
    EXPECT_EQ(dictation("stop").out, "idle\n");
    EXPECT_EQ(clipboard.history, QStringList{"Hallo Welt"});
    EXPECT_EQ(realtime.messages("input_audio_buffer.commit").size(), 1);
}

TEST(DictationCtlAlone, NotRunningIsSaidAndFails)
{
    const CtlResult result = dictation("toggle");
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "parlovox-ctl: Parlovox is not running\n");
    EXPECT_TRUE(result.out.isEmpty());
}

// Holds the application's name and takes every call without ever answering.
class SilentObject : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        calls.append(message.member());
        return true;
    }
    QStringList calls;
};

TEST(DictationCtlAlone, APeerThatNeverAnswersIsGivenUpOn)
{
    const QString name = QStringLiteral("silent-parlovox");
    {
        QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        SilentObject silent;
        ASSERT_TRUE(peer.registerVirtualObject(DictationBusObject::objectPath, &silent));
        ASSERT_TRUE(peer.registerService(SessionBusService::serviceName));

        const CtlResult result = dictation("toggle");
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.err.toStdString(), QStringLiteral("parlovox-ctl: Parlovox did not answer within %1 seconds\n")
                                                .arg(DictationCommands::callTimeout.count())
                                                .toStdString());
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_EQ(silent.calls, QStringList{"Toggle"});
        peer.unregisterObject(DictationBusObject::objectPath);
        peer.unregisterService(SessionBusService::serviceName);
    }
    QDBusConnection::disconnectFromBus(name);
}

// The application itself exports the object: a key works as soon as it runs.
TEST(DictationCtlAlone, TheRunningApplicationAnswers)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/parlovox-test"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(PARLOVOX_BINARY), {});
    ASSERT_TRUE(app.waitForStarted());
    const auto stop = qScopeGuard([&] {
        app.terminate();
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(3000);
        }
    });

    ASSERT_TRUE(waitFor([] { return dictation("status").code == 0; }, 15000));
    EXPECT_EQ(dictation("status").out, "idle\n");
    const CtlResult stopped = dictation("stop");
    EXPECT_EQ(stopped.code, 0) << stopped.err.toStdString();
    EXPECT_EQ(stopped.out, "idle\n");
}

struct ParseCase {
    std::string name;
    QStringList arguments;
    std::optional<QString> method;
};

class DictationCommandParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(DictationCommandParsing, NamesTheBusMethod)
{
    EXPECT_EQ(DictationCommands::method(GetParam().arguments), GetParam().method);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DictationCommandParsing,
    testing::Values(ParseCase{"toggle", {"toggle"}, "Toggle"}, ParseCase{"start", {"start"}, "Start"},
                    ParseCase{"stop", {"stop"}, "Stop"}, ParseCase{"status", {"status"}, "Status"},
                    ParseCase{"nothing", {}, std::nullopt}, ParseCase{"capitalised", {"Toggle"}, std::nullopt},
                    ParseCase{"extra argument", {"toggle", "now"}, std::nullopt},
                    ParseCase{"unknown", {"pause"}, std::nullopt}, ParseCase{"blank", {""}, std::nullopt}),
    CaseName());

} // namespace
