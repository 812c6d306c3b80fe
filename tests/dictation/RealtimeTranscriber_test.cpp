#include "dictation/RealtimeSession.h"
#include "dictation/RealtimeTranscriber.h"
#include "settings/AppSettings.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeRealtimeServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempSettings.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

using Mode = RealtimeTranscriber::Mode;

namespace {

const QString kKey = QStringLiteral("sk-test-4e7a91");

struct FinishState {
    bool done = false;
    TextResult result;
};

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

}  // namespace

class RealtimeTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        temp.seed({{"openAIBaseURL", server.baseUrl()}});
        settings = temp.load();
        transcriber = std::make_unique<RealtimeTranscriber>(*settings, [this] { return apiKey; }, clock);
    }

    // Starts a session and waits until the service has seen its configuration.
    void startSession(const Mode& mode)
    {
        const auto before = server.connections().size();
        auto done = std::make_shared<std::optional<std::optional<ServiceError>>>();
        transcriber->start(mode, [done](std::optional<ServiceError> error) { *done = error; });
        ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return done->has_value(); }));
        ASSERT_FALSE(done->value()) << done->value()->description().toStdString();
        ASSERT_TRUE(FakeRealtimeServer::waitFor([&] {
            return server.connections().size() == before + 1 && !server.messages("session.update").isEmpty();
        }));
    }

    // Appends bytes of PCM in 2048-byte chunks and waits until the service has them.
    QByteArray appendAudio(qint64 bytes)
    {
        QByteArray all;
        for (qint64 sent = 0; sent < bytes; sent += 2048) {
            QByteArray chunk(int(std::min<qint64>(2048, bytes - sent)), Qt::Uninitialized);
            for (int i = 0; i < chunk.size(); ++i)
                chunk[i] = char((sent + i) * 7);
            transcriber->appendAudio(chunk);
            all += chunk;
        }
        return all;
    }

    void waitForAudio(qint64 bytes)
    {
        ASSERT_TRUE(FakeRealtimeServer::waitFor([&] { return server.lastConnection().audioBytes == bytes; }));
    }

    std::shared_ptr<FinishState> finish()
    {
        auto state = std::make_shared<FinishState>();
        transcriber->finish([state](const TextResult& result) {
            state->done = true;
            state->result = result;
        });
        return state;
    }

    bool waitFor(const std::function<bool()>& pred) { return FakeRealtimeServer::waitFor(pred); }
    // Lets queued frames arrive when a test expects nothing to happen.
    void settle() { FakeRealtimeServer::waitFor([] { return false; }, 100); }

    FakeRealtimeServer server;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings;
    FakeClock clock;
    QString apiKey = kKey;
    std::unique_ptr<RealtimeTranscriber> transcriber;
};

TEST_F(RealtimeTranscriberTest, ConnectsWithTheBearerKeyAndSendsTheSessionConfiguration)
{
    struct Case {
        const char* name;
        Mode mode;
        QString path;
        QString query;
        QJsonObject configuration;
    };
    const Case cases[] = {
        {"transcribe de-CH", Mode::transcribe("de-CH"), "/v1/realtime", "intent=transcription",
         json(R"({"type":"session.update","session":{"type":"transcription","audio":{"input":{
                 "format":{"type":"audio/pcm","rate":24000},
                 "transcription":{"model":"gpt-realtime-whisper","language":"de"},
                 "turn_detection":null}}}})")},
        {"translate", Mode::translate(QStringLiteral("de"), "en"), "/v1/realtime/translations",
         "model=gpt-realtime-translate",
         json(R"({"type":"session.update","session":{"audio":{"output":{"language":"en"}}}})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startSession(c.mode);
        EXPECT_TRUE(transcriber->isConnected());
        const auto& connection = server.lastConnection();
        EXPECT_EQ(connection.path, c.path);
        EXPECT_EQ(connection.query.toString(), c.query);
        EXPECT_EQ(connection.headers.value("authorization"), "Bearer " + kKey.toUtf8());
        EXPECT_FALSE(connection.headers.contains("openai-beta"));
        ASSERT_EQ(connection.messages.size(), 1);
        EXPECT_EQ(connection.messages.first(), c.configuration);
        transcriber->cancel();
    }
}

TEST_F(RealtimeTranscriberTest, EndpointFollowsTheBaseUrlScheme)
{
    EXPECT_EQ(RealtimeTranscriber::endpoint("https://api.openai.com", Mode::transcribe("en")).toString(),
              "wss://api.openai.com/v1/realtime?intent=transcription");
    EXPECT_EQ(RealtimeTranscriber::endpoint("http://127.0.0.1:8080/proxy/", Mode::translate({}, "fr")).toString(),
              "ws://127.0.0.1:8080/proxy/v1/realtime/translations?model=gpt-realtime-translate");
}

TEST_F(RealtimeTranscriberTest, AppendsBase64AudioWithTheTypeOfTheMode)
{
    struct Case {
        Mode mode;
        QString type;
    };
    for (const Case& c : {Case{Mode::transcribe("en"), "input_audio_buffer.append"},
                          Case{Mode::translate({}, "de"), "session.input_audio_buffer.append"}}) {
        SCOPED_TRACE(c.type.toStdString());
        startSession(c.mode);
        const QByteArray sent = appendAudio(5000);
        waitForAudio(5000);
        const auto appends = server.messages(c.type);
        ASSERT_EQ(appends.size(), 3);
        QByteArray received;
        for (const QJsonObject& append : appends) {
            EXPECT_EQ(append.keys(), (QStringList{"audio", "type"}));
            const QString audio = append.value("audio").toString();
            EXPECT_FALSE(audio.contains('\n'));
            received += QByteArray::fromBase64(audio.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        }
        EXPECT_EQ(received, sent);
        transcriber->cancel();
    }
}

TEST_F(RealtimeTranscriberTest, TranscribeCommitsAndReturnsTheCompletedTextThenClosesGoingAway)
{
    LogCapture log;
    server.script.transcript = "  Grüezi mitenand \n";
    QStringList liveTexts;
    QObject::connect(transcriber.get(), &RealtimeTranscriber::liveTextChanged, [&] {
        liveTexts << transcriber->liveText();
    });
    startSession(Mode::transcribe("de"));
    appendAudio(9600);
    waitForAudio(9600);

    auto result = finish();
    ASSERT_TRUE(waitFor([&] { return result->done; }));
    ASSERT_TRUE(result->result.ok()) << result->result.error->description().toStdString();
    EXPECT_EQ(result->result.text, "Grüezi mitenand");
    EXPECT_EQ(server.messages("input_audio_buffer.commit").size(), 1);
    EXPECT_EQ(liveTexts, (QStringList{"Grüezi", "Grüezi mitenand"}));
    EXPECT_FALSE(transcriber->isConnected());
    ASSERT_TRUE(waitFor([&] { return server.lastConnection().closeCode.has_value(); }));
    EXPECT_EQ(*server.lastConnection().closeCode, 1001);

    EXPECT_TRUE(log.lines().contains("Realtime session started: transcribe(de)"));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
}

TEST_F(RealtimeTranscriberTest, TooLittleAudioIsNotCommitted)
{
    struct Case {
        Mode mode;
        QString expected;
    };
    server.script.translationDeltas = {" Hello", " there "};
    for (const Case& c : {Case{Mode::transcribe("de"), ""}, Case{Mode::translate({}, "en"), "Hello there"}}) {
        SCOPED_TRACE(c.mode.description().toStdString());
        startSession(c.mode);
        appendAudio(4798);
        waitForAudio(4798);
        ASSERT_TRUE(waitFor([&] { return transcriber->liveText().trimmed() == c.expected; }));
        settle();
        auto result = finish();
        ASSERT_TRUE(result->done) << "finish answers at once";
        EXPECT_TRUE(result->result.ok());
        EXPECT_EQ(result->result.text, c.expected);
        EXPECT_FALSE(transcriber->isConnected());
        ASSERT_TRUE(waitFor([&] { return server.lastConnection().closeCode.has_value(); }));
        EXPECT_EQ(*server.lastConnection().closeCode, 1001);
        EXPECT_TRUE(server.messages("input_audio_buffer.commit").isEmpty());
        EXPECT_TRUE(server.messages("session.close").isEmpty());
    }
}

TEST_F(RealtimeTranscriberTest, CompletedItemsBeforeTheCommitExtendTheTextJoinedByOneSpace)
{
    server.script.transcript = "Drittens.";
    startSession(Mode::transcribe("de"));
    appendAudio(4800);
    server.sendEvent(json(R"({"type":"conversation.item.input_audio_transcription.completed",
                              "item_id":"item_a","transcript":" Erstens. \n"})"));
    server.sendEvent(json(R"({"type":"conversation.item.input_audio_transcription.completed",
                              "item_id":"item_b","transcript":"\tZweitens.  "})"));
    ASSERT_TRUE(waitFor([&] { return transcriber->liveText() == "Erstens. Zweitens."; }));
    waitForAudio(4800);

    auto result = finish();
    ASSERT_TRUE(waitFor([&] { return result->done; }));
    EXPECT_EQ(result->result.text, "Erstens. Zweitens. Drittens.");
}

TEST_F(RealtimeTranscriberTest, DeltasAreCollectedPerItemAndMissingItemIdsGoUnderDefault)
{
    server.script.binaryFrames = true;  // binary frames with JSON count like text frames
    startSession(Mode::transcribe("de"));
    server.sendEvent(json(R"({"type":"conversation.item.input_audio_transcription.delta","item_id":"item_x","delta":"Hallo"})"));
    server.sendEvent(json(R"({"type":"conversation.item.input_audio_transcription.delta","delta":"Welt"})"));
    server.sendEvent(json(R"({"type":"conversation.item.input_audio_transcription.delta","item_id":"item_x","delta":" du"})"));
    server.sendEvent(json(R"({"type":"conversation.item.input_audio_transcription.delta","item_id":"item_x"})"));
    server.sendEvent(json(R"({"type":"session.output_audio.delta","delta":"AAAA"})"));
    server.sendRaw("not json", false);
    server.sendRaw(R"(["type"])", true);
    server.sendRaw(R"({"type":42,"delta":"x"})", false);
    server.sendEvent(json(R"({"type":"conversation.item.input_audio_transcription.delta","delta":"!"})"));
    ASSERT_TRUE(waitFor([&] { return transcriber->liveText().contains("!"); }));
    EXPECT_EQ(transcriber->liveText(), "Welt! Hallo du");
    EXPECT_TRUE(transcriber->isConnected());
    EXPECT_FALSE(transcriber->lastError());
}

TEST_F(RealtimeTranscriberTest, TranslateModeIgnoresTranscriptionEventsAndFollowsTranslationDeltas)
{
    startSession(Mode::translate({}, "en"));
    server.sendEvent(json(R"({"type":"conversation.item.input_audio_transcription.delta","delta":"Hallo"})"));
    server.sendEvent(json(R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"Hallo"})"));
    server.sendEvent(json(R"({"type":"response.output_audio_transcript.delta","delta":"Hello"})"));
    server.sendEvent(json(R"({"type":"session.output_transcript.delta","delta":" world"})"));
    ASSERT_TRUE(waitFor([&] { return transcriber->liveText() == "Hello world"; }));
}

TEST_F(RealtimeTranscriberTest, ErrorEventFailsTheSessionThenFinishReturnsWhatThereIs)
{
    struct Case {
        const char* name;
        const char* earlier;  // an event before the error, or nothing
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"with a transcript",
         R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"Teil eins"})", "Teil eins"},
        {"without text", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        startSession(Mode::transcribe("de"));
        if (c.earlier)
            server.sendEvent(json(c.earlier));
        server.sendError("rate_limit_exceeded", "Slow down");
        ASSERT_TRUE(waitFor([&] { return transcriber->lastError().has_value(); }));
        EXPECT_EQ(*transcriber->lastError(), "Slow down");
        EXPECT_TRUE(log.lines().contains("Realtime error: Slow down"));

        appendAudio(9600);  // dropped: the session failed
        settle();
        EXPECT_EQ(server.lastConnection().audioBytes, 0);

        auto result = finish();
        ASSERT_TRUE(result->done);
        if (c.text) {
            ASSERT_TRUE(result->result.ok());
            EXPECT_EQ(result->result.text, *c.text);
        } else {
            ASSERT_FALSE(result->result.ok());
            EXPECT_TRUE(result->result.error->isOpenAI(OpenAIError::apiError(-2)));
        }
        EXPECT_FALSE(transcriber->isConnected());
        EXPECT_TRUE(server.messages("input_audio_buffer.commit").isEmpty());
    }
}

TEST_F(RealtimeTranscriberTest, ErrorWhileFinishWaitsFailsItWithTheServiceMessageAndCloses)
{
    server.script.commitError = json(R"({"type":"server_error","message":"boom"})");
    startSession(Mode::transcribe("de"));
    appendAudio(6000);
    waitForAudio(6000);
    auto result = finish();
    ASSERT_TRUE(waitFor([&] { return result->done; }));
    ASSERT_FALSE(result->result.ok());
    EXPECT_TRUE(result->result.error->isOpenAI(OpenAIError::apiError(-2)));
    EXPECT_EQ(result->result.error->description(), "OpenAI API error (Status: -2): boom");
    EXPECT_EQ(transcriber->lastErrorText(), "boom");
    EXPECT_FALSE(transcriber->isConnected());
    ASSERT_TRUE(waitFor([&] { return server.lastConnection().closeCode.has_value(); }));
    EXPECT_EQ(*server.lastConnection().closeCode, 1001);
}

TEST_F(RealtimeTranscriberTest, ReceiveFailureWhileFinishWaitsPassesTheTransportErrorThrough)
{
    LogCapture log;
    server.script.dropOnCommit = true;
    startSession(Mode::transcribe("de"));
    appendAudio(6000);
    waitForAudio(6000);
    auto result = finish();
    ASSERT_TRUE(waitFor([&] { return result->done; }));
    ASSERT_FALSE(result->result.ok());
    EXPECT_EQ(result->result.error->kind, ServiceError::Kind::passedThrough);
    EXPECT_FALSE(result->result.error->description().isEmpty());
    EXPECT_FALSE(transcriber->isConnected());
    EXPECT_EQ(transcriber->lastErrorText(), result->result.error->description());
    EXPECT_TRUE(log.lines().contains("WS receive failed: " + result->result.error->description()));

    // A finish on the dead session returns the (empty) text so far.
    auto again = finish();
    ASSERT_TRUE(again->done);
    EXPECT_TRUE(again->result.ok());
}

TEST_F(RealtimeTranscriberTest, CancelClosesTheRecordingSessionButLeavesAFinishingOneAlone)
{
    server.script.answerCommit = false;
    startSession(Mode::transcribe("de"));
    appendAudio(6000);
    waitForAudio(6000);
    auto result = finish();
    ASSERT_TRUE(waitFor([&] { return !server.messages("input_audio_buffer.commit").isEmpty(); }));

    // A too short second recording is cancelled; the first one still gets its text.
    startSession(Mode::transcribe("de"));
    transcriber->cancel();
    ASSERT_TRUE(waitFor([&] { return server.lastConnection().closeCode.has_value(); }));
    EXPECT_EQ(*server.lastConnection().closeCode, 1001);
    transcriber->cancel();  // twice is fine
    EXPECT_FALSE(result->done);
    EXPECT_FALSE(server.connections().first().disconnected);

    server.sendEventTo(0, json(R"({"type":"conversation.item.input_audio_transcription.completed",
                                  "item_id":"item_1","transcript":"Erste Aufnahme"})"));
    ASSERT_TRUE(waitFor([&] { return result->done; }));
    ASSERT_TRUE(result->result.ok());
    EXPECT_EQ(result->result.text, "Erste Aufnahme");
}

TEST_F(RealtimeTranscriberTest, TranslateFinishSendsSessionCloseAndWaits600msOnTheInjectedClock)
{
    struct Case {
        const char* name;
        QStringList deltas;
        QString done;
        QString expected;
    };
    const Case cases[] = {
        {"deltas only", {"Good ", "morning, ", "everyone \n"}, QString(), "Good morning, everyone"},
        {"final transcript only", {}, " Bonjour ", "Bonjour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.script.translationDeltas = c.deltas;
        server.script.translationDone = c.done;
        startSession(Mode::translate(QStringLiteral("de"), "en"));
        appendAudio(3 * 2048);
        waitForAudio(3 * 2048);

        auto result = finish();
        ASSERT_TRUE(waitFor([&] { return !server.messages("session.close").isEmpty(); }));
        EXPECT_EQ(server.messages("session.close").first(), json(R"({"type":"session.close"})"));
        settle();  // "session.closed" (and any final transcript) arrive within the wait
        EXPECT_FALSE(result->done);
        clock.advance(std::chrono::milliseconds(599));
        EXPECT_FALSE(result->done);
        clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(result->done);
        ASSERT_TRUE(result->result.ok());
        EXPECT_EQ(result->result.text, c.expected);
        EXPECT_TRUE(server.messages("input_audio_buffer.commit").isEmpty());
        ASSERT_TRUE(waitFor([&] { return server.lastConnection().closeCode.has_value(); }));
        EXPECT_EQ(*server.lastConnection().closeCode, 1001);
    }
}

TEST_F(RealtimeTranscriberTest, TranslationWithoutSessionClosedEndsAfterFiveSecondsWithItsText)
{
    server.script.translationDeltas = {"Late ", "but ", "here"};
    server.script.answerClose = false;
    startSession(Mode::translate({}, "en"));
    appendAudio(3 * 2048);
    waitForAudio(3 * 2048);
    ASSERT_TRUE(waitFor([&] { return transcriber->liveText() == "Late but here"; }));
    auto result = finish();
    ASSERT_TRUE(waitFor([&] { return !server.messages("session.close").isEmpty(); }));
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_FALSE(result->done);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(result->done);
    ASSERT_TRUE(result->result.ok());
    EXPECT_EQ(result->result.text, "Late but here");
}

TEST_F(RealtimeTranscriberTest, MissingApiKeyFailsBeforeAnyConnection)
{
    apiKey.clear();
    std::optional<std::optional<ServiceError>> done;
    transcriber->start(Mode::transcribe("de"), [&](std::optional<ServiceError> error) { done = error; });
    ASSERT_TRUE(done.has_value()) << "fails at once";
    EXPECT_EQ(*done, ServiceError::fromOpenAI(OpenAIError::missingAPIKey()));
    settle();
    EXPECT_TRUE(server.connections().isEmpty());
    EXPECT_FALSE(transcriber->isConnected());
}

// Also when a finish waits for the connection: it fails too, after the start, with the same error.
TEST_F(RealtimeTranscriberTest, UnreachableServiceFailsStartWithTheTransportError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    temp.seed({{"openAIBaseURL", QStringLiteral("http://127.0.0.1:%1").arg(port)}});
    settings = temp.load();
    transcriber = std::make_unique<RealtimeTranscriber>(*settings, [this] { return apiKey; }, clock);

    for (const bool finishWaits : {false, true}) {
        SCOPED_TRACE(finishWaits ? "a finish waits" : "start only");
        auto done = std::make_shared<std::optional<std::optional<ServiceError>>>();
        transcriber->start(Mode::transcribe("de"), [done](std::optional<ServiceError> error) { *done = error; });
        std::shared_ptr<FinishState> result;
        if (finishWaits) {
            appendAudio(9600);
            result = finish();
        }
        ASSERT_TRUE(waitFor([&] { return done->has_value(); }));
        ASSERT_TRUE(done->value().has_value());
        EXPECT_EQ(done->value()->kind, ServiceError::Kind::passedThrough);
        EXPECT_FALSE(transcriber->isConnected());
        EXPECT_TRUE(transcriber->lastError().has_value());
        if (result) {
            ASSERT_TRUE(waitFor([&] { return result->done; }));
            ASSERT_FALSE(result->result.ok());
            EXPECT_EQ(*result->result.error, *done->value());
        }
    }
}

// A recording that connects only once speech is heard may append and even finish
// before the handshake is through: nothing is lost, and the order holds.
TEST_F(RealtimeTranscriberTest, AudioAndFinishDuringTheHandshakeFollowTheConfigurationInOrder)
{
    struct Case {
        Mode mode;
        QString appendType;
        QString lastType;
    };
    server.script.translationDeltas = {"Go ", "forward"};
    for (const Case& c : {Case{Mode::transcribe("de"), "input_audio_buffer.append", "input_audio_buffer.commit"},
                          Case{Mode::translate({}, "en"), "session.input_audio_buffer.append", "session.close"}}) {
        SCOPED_TRACE(c.appendType.toStdString());
        bool started = false;
        QStringList order;  // which callback ran first
        transcriber->start(c.mode, [&](std::optional<ServiceError> error) {
            started = !error;
            order << "start";
        });
        // No event has run yet: the socket is still connecting.
        const QByteArray sent = appendAudio(9600);
        auto result = std::make_shared<FinishState>();
        transcriber->finish([&order, result](const TextResult& text) {
            result->done = true;
            result->result = text;
            order << "finish";
        });
        EXPECT_FALSE(result->done) << "waits for the connection";
        if (c.mode.isTranslate()) {
            ASSERT_TRUE(waitFor([&] { return !server.messages("session.close").isEmpty(); }));
            clock.advance(std::chrono::milliseconds(RealtimeSession::kTranslateCloseMinimum));
        }
        ASSERT_TRUE(waitFor([&] { return result->done; }));
        EXPECT_TRUE(started);
        EXPECT_EQ(order, (QStringList{"start", "finish"}));
        ASSERT_TRUE(result->result.ok()) << result->result.error->description().toStdString();
        EXPECT_EQ(result->result.text, c.mode.isTranslate() ? "Go forward" : "Hallo Welt");

        QStringList types;
        QByteArray received;
        for (const QJsonObject& message : server.lastConnection().messages) {
            types << message.value("type").toString();
            if (types.last() == c.appendType)
                received += QByteArray::fromBase64(message.value("audio").toString().toLatin1());
        }
        EXPECT_EQ(types, (QStringList{"session.update", c.appendType, c.appendType, c.appendType, c.appendType,
                                      c.appendType, c.lastType}));
        EXPECT_EQ(received, sent);
    }
}

TEST_F(RealtimeTranscriberTest, FinishWithoutASessionReturnsTheEmptyText)
{
    auto result = finish();
    ASSERT_TRUE(result->done);
    EXPECT_TRUE(result->result.ok());
    EXPECT_EQ(result->result.text, "");
}

TEST_F(RealtimeTranscriberTest, AStartAfterAFailedSessionResetsEverything)
{
    startSession(Mode::transcribe("de"));
    server.sendEvent(json(R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"Alt"})"));
    server.sendError("x", "kaputt");
    ASSERT_TRUE(waitFor([&] { return transcriber->lastError().has_value(); }));

    startSession(Mode::transcribe("en"));
    EXPECT_EQ(server.connections().size(), 2);
    EXPECT_EQ(transcriber->liveText(), "");
    EXPECT_FALSE(transcriber->lastError());
    appendAudio(4800);
    waitForAudio(4800);
    server.script.transcript = "New";
    auto result = finish();
    ASSERT_TRUE(waitFor([&] { return result->done; }));
    EXPECT_EQ(result->result.text, "New");
}
