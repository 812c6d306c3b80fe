#include "dictation/ChatPrompts.h"
#include "dictation/ChatCompletionsClient.h"
#include "tests/support/FakeChatServer.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempSettings.h"
#include "tests/support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

class ChatCompletionsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        temp.seed({{"openAIBaseURL", server.baseUrl()}});
        settings = temp.load();
    }

    std::unique_ptr<ChatCompletionsClient> makeClient(const QString& key = QStringLiteral("sk-test"))
    {
        return std::make_unique<ChatCompletionsClient>(*settings, [key] { return key; }, clock);
    }

    static TextResult wait(std::optional<TextResult>& slot)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return slot.has_value(); }, 10000));
        return slot.value_or(TextResult::failure(ServiceError::passedThrough("no answer")));
    }

    TextResult improve(ChatCompletionsClient& client, const QString& text, TextImprovementType type,
                       TranscriptionLanguage language)
    {
        std::optional<TextResult> result;
        client.improveText(text, type, language, [&](const TextResult& r) { result = r; });
        return wait(result);
    }

    TextResult convert(ChatCompletionsClient& client, const QString& text)
    {
        std::optional<TextResult> result;
        client.convertToSwissGerman(text, [&](const TextResult& r) { result = r; });
        return wait(result);
    }

    QJsonObject lastBody() const
    {
        return QJsonDocument::fromJson(server.requests().last().body).object();
    }

    FakeChatServer server;
    FakeClock clock;
    TempSettings temp;
    std::unique_ptr<AppSettings> settings;
};

TEST_F(ChatCompletionsClientTest, ImprovementRequestCarriesModelPromptsAndHeaders)
{
    auto client = makeClient();
    server.enqueue({200, FakeChatServer::chatBody("Fixed text."), 0, false});
    const TextResult result = improve(*client, "fixd txt", TextImprovementType::grammar, TranscriptionLanguage::english);

    ASSERT_TRUE(result.ok()) << result.error->description().toStdString();
    EXPECT_EQ(result.text, "Fixed text.");
    ASSERT_EQ(server.requests().size(), 1);
    const auto& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer sk-test");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");

    const QJsonObject body = lastBody();
    EXPECT_EQ(body.keys(), (QStringList{"messages", "model", "temperature"}));
    EXPECT_EQ(body.value("model").toString(), "gpt-4o-mini");
    EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(), 0.3);
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role").toString(), "system");
    EXPECT_EQ(messages[1].toObject().value("role").toString(), "user");
    EXPECT_EQ(messages[0].toObject().value("content").toString(),
              QString::fromUtf8("Du bist ein Grammatik-Korrektur-Assistent. Korrigiere nur grammatikalische Fehler, "
                                "ohne den Stil oder Ton zu verändern. Antworte IMMER in English. Niemals in eine "
                                "andere Sprache übersetzen — behalte die Sprache des Input-Textes exakt bei."));
    EXPECT_EQ(messages[1].toObject().value("content").toString(),
              QString::fromUtf8("Korrigiere nur grammatikalische Fehler in diesem Text.\n"
                                "Behalte den Ton, Stil und Wortlaut so nah wie möglich am Original.\n"
                                "WICHTIG: Antworte ausschliesslich in English. Übersetze den Text NICHT in eine "
                                "andere Sprache.\n"
                                "Antworte NUR mit dem korrigierten Text, ohne Erklärungen.\n\n"
                                "Text: fixd txt"));
}

struct PromptCase {
    TextImprovementType type;
    TranscriptionLanguage language;
    const char* system;
    const char* user;
};

// The whole prompts, byte for byte, for every type and language name.
const PromptCase kPromptCases[] = {
    {TextImprovementType::spellcheck, TranscriptionLanguage::german,
     "Du bist ein Rechtschreib-Korrektur-Assistent. Korrigiere nur Rechtschreibfehler und Tippfehler, ohne den Stil "
     "oder Ton zu verändern. Antworte IMMER in Deutsch (Hochdeutsch). Niemals in eine andere Sprache übersetzen — "
     "behalte die Sprache des Input-Textes exakt bei.",
     "Korrigiere nur die Rechtschreibfehler und Tippfehler in diesem Text.\nBehalte den Ton, Stil und alle anderen "
     "Aspekte EXAKT bei.\nWICHTIG: Antworte ausschliesslich in Deutsch (Hochdeutsch). Übersetze den Text NICHT in eine "
     "andere Sprache.\nAntworte NUR mit dem korrigierten Text, ohne Erklärungen.\n\nText: T"},
    {TextImprovementType::clarity, TranscriptionLanguage::swissGerman,
     "Du bist ein Text-Verbesserungs-Assistent. Verbessere die Klarheit und Lesbarkeit, behalte aber den "
     "ursprünglichen Ton und Stil bei. Antworte IMMER in Schweizerdeutsch (Zürichdeutsch). Niemals in eine andere "
     "Sprache übersetzen — behalte die Sprache des Input-Textes exakt bei.",
     "Verbessere die Klarheit und Lesbarkeit dieses Textes.\nBehalte den ursprünglichen Ton und persönlichen Stil "
     "bei.\nMache ihn nur verständlicher, nicht formeller.\nWICHTIG: Antworte ausschliesslich in Schweizerdeutsch "
     "(Zürichdeutsch). Übersetze den Text NICHT in eine andere Sprache.\nAntworte NUR mit dem verbesserten Text, ohne "
     "Erklärungen.\n\nText: T"},
    {TextImprovementType::professional, TranscriptionLanguage::english,
     "Du bist ein professioneller Schreib-Assistent. Mache den Text professioneller und formeller, korrigiere Fehler "
     "und verbessere die Formulierung. Antworte IMMER in English. Niemals in eine andere Sprache übersetzen — behalte "
     "die Sprache des Input-Textes exakt bei.",
     "Verbessere diesen Text für einen professionellen, beruflichen Kontext.\nKorrigiere Fehler, verbessere "
     "Formulierungen und mache ihn formeller.\nBehalte die Kernaussage bei, aber optimiere für professionelle "
     "Kommunikation.\nWICHTIG: Antworte ausschliesslich in English. Übersetze den Text NICHT in eine andere "
     "Sprache.\nAntworte NUR mit dem verbesserten Text, ohne Erklärungen.\n\nText: T"},
};

TEST(ChatPromptsTest, ImprovementPromptsMatchTheFixedTexts)
{
    for (const PromptCase& c : kPromptCases) {
        SCOPED_TRACE(rawValue(c.type).toStdString());
        EXPECT_EQ(ChatPrompts::improvementSystemPrompt(c.type, c.language).toUtf8(), QByteArray(c.system));
        EXPECT_EQ(ChatPrompts::improvementUserPrompt("T", c.type, c.language).toUtf8(), QByteArray(c.user));
    }
}

TEST_F(ChatCompletionsClientTest, SwissGermanConversionSendsItsOwnPrompts)
{
    auto client = makeClient();
    server.enqueue({200, FakeChatServer::chatBody("Grüezi mitenand"), 0, false});
    LogCapture log;
    const TextResult result = convert(*client, "Guten Tag zusammen");
    const QString out = QString::fromStdString(log.output());

    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.text, QString::fromUtf8("Grüezi mitenand"));
    const QJsonArray messages = lastBody().value("messages").toArray();
    EXPECT_EQ(messages[0].toObject().value("content").toString().toUtf8(),
              QByteArray("Du bist ein Experte für Schweizerdeutsch (Zürichdeutsch) und übersetzt Hochdeutsch in "
                         "authentisches Schweizerdeutsch."));
    EXPECT_EQ(messages[1].toObject().value("content").toString().toUtf8(),
              QByteArray("Übersetze den folgenden hochdeutschen Text in authentisches Schweizerdeutsch "
                         "(Zürichdeutsch).\nBehalte die Bedeutung genau bei, aber verwende typische schweizerdeutsche "
                         "Ausdrücke, Grammatik und Rechtschreibung.\nAntworte NUR mit der schweizerdeutschen "
                         "Übersetzung, ohne zusätzliche Erklärungen.\n\nText: Guten Tag zusammen"));
    EXPECT_EQ(out,
              QString::fromUtf8("🇨🇭 Converting to Swiss German dialect...\n🚀 Sending GPT request...\n"
                                "📨 GPT Response status: 200\n✅ Converted to Swiss German: Grüezi mitenand\n"));
}

TEST_F(ChatCompletionsClientTest, ImprovementLogLinesNameTypeAndLanguage)
{
    auto client = makeClient();
    LogCapture log;
    improve(*client, "x", TextImprovementType::spellcheck, TranscriptionLanguage::swissGerman);
    const QString out = QString::fromStdString(log.output());
    EXPECT_EQ(out, QString::fromUtf8("✨ Improving text with type: Rechtschreibung, language: Schwiizerdütsch...\n"
                                     "🚀 Sending text improvement request...\n📨 GPT Response status: 200\n"
                                     "✅ Text improved: ok\n"));
}

struct AnswerCase {
    const char* name;
    int status;
    QByteArray body;
    std::optional<QString> text;              // expected result
    std::optional<OpenAIError> openAI;   // or this error; neither: a decoding error
};

TEST_F(ChatCompletionsClientTest, AnswersMapToTextOrErrors)
{
    const AnswerCase cases[] = {
        {"untrimmed content", 200, FakeChatServer::chatBody("  spaced\n"), QStringLiteral("  spaced\n"), {}},
        {"empty choices", 200, R"({"choices":[]})", QStringLiteral("input"), {}},
        {"first of two choices", 200,
         R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"}}],"usage":{}})",
         QStringLiteral("one"), {}},
        {"unauthorised", 401, R"({"error":{"message":"bad key"}})", {}, OpenAIError::apiError(401)},
        {"server error", 500, "oops", {}, OpenAIError::apiError(500)},
        {"created is not ok", 201, FakeChatServer::chatBody("x"), {}, OpenAIError::apiError(201)},
        {"not json", 200, "<html>", {}, {}},
        {"no choices key", 200, R"({"id":"x"})", {}, {}},
        {"content not text", 200, R"({"choices":[{"message":{"content":null}}]})", {}, {}},
    };
    auto client = makeClient();
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue({c.status, c.body, 0, false});
        const TextResult result = improve(*client, "input", TextImprovementType::clarity, TranscriptionLanguage::german);
        if (c.text) {
            ASSERT_TRUE(result.ok()) << result.error->description().toStdString();
            EXPECT_EQ(result.text, *c.text);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error->openAI(), c.openAI);
            EXPECT_FALSE(result.error->description().isEmpty());
        }
    }
}

TEST_F(ChatCompletionsClientTest, RefusedStatusLogsTheBodyAndDescribesTheStatus)
{
    auto client = makeClient();
    server.enqueue({401, R"({"error":"invalid key"})", 0, false});
    LogCapture log;
    const TextResult result = convert(*client, "Hallo");
    const QString out = QString::fromStdString(log.output());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->description(), "OpenAI API error (Status: 401)");
    EXPECT_TRUE(out.contains(R"(❌ GPT Error (401): {"error":"invalid key"})")) << out.toStdString();
}

TEST_F(ChatCompletionsClientTest, MissingKeyFailsBeforeAnyNetworkUse)
{
    auto client = makeClient(QString());
    const TextResult improved = improve(*client, "a", TextImprovementType::grammar, TranscriptionLanguage::german);
    const TextResult converted = convert(*client, "a");
    for (const TextResult& r : {improved, converted}) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error->openAI(), OpenAIError::missingAPIKey());
    }
    // Barrier: a request with a key, sent after them, is the only one that arrives.
    server.enqueue({200, FakeChatServer::chatBody("b"), 0, false});
    auto keyed = makeClient();
    ASSERT_TRUE(convert(*keyed, "barrier").ok());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().body.contains("barrier"));
}

TEST_F(ChatCompletionsClientTest, KeyIsResolvedForEachRequest)
{
    // No key at launch, one entered later, then a replaced one: each request uses the key of its moment.
    QString key;
    ChatCompletionsClient client(*settings, [&] { return key; }, clock);
    const TextResult refused = convert(client, "a");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->openAI(), OpenAIError::missingAPIKey());

    key = "sk-entered-later";
    ASSERT_TRUE(convert(client, "b").ok());
    EXPECT_EQ(server.requests().last().headers.value("authorization"), "Bearer sk-entered-later");
    key = "sk-replaced";
    ASSERT_TRUE(convert(client, "c").ok());
    EXPECT_EQ(server.requests().last().headers.value("authorization"), "Bearer sk-replaced");
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ChatCompletionsClientTest, TransportFailuresPassThrough)
{
    auto client = makeClient();
    // Qt's HTTP layer retries once on a closed connection: every answer drops.
    server.setDefaultReply({200, {}, 0, true});
    const TextResult dropped = convert(*client, "a");
    ASSERT_FALSE(dropped.ok());
    EXPECT_FALSE(dropped.error->openAI().has_value());
    EXPECT_FALSE(dropped.error->description().isEmpty());

    // Nobody listening at all.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    temp.seed({{"openAIBaseURL", QStringLiteral("http://127.0.0.1:%1").arg(port)}});
    settings = temp.load();
    auto offline = makeClient();
    EXPECT_EQ(offline->chatEndpoint().toString(), QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(port));
    const TextResult refused = convert(*offline, "a");
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error->openAI().has_value());
    EXPECT_TRUE(refused.error->description().contains("refused", Qt::CaseInsensitive))
        << refused.error->description().toStdString();
}

TEST_F(ChatCompletionsClientTest, ResourceTimeOutAbortsARequestThatNeverEnds)
{
    auto client = makeClient();
    server.enqueue({200, FakeChatServer::chatBody("late"), 60'000, false});
    std::optional<TextResult> result;
    client->convertToSwissGerman("a", [&](const TextResult& r) { result = r; });
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(std::chrono::milliseconds(ChatCompletionsClient::kResourceTimeoutMs));
    const TextResult r = wait(result);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error->openAI().has_value());
}

} // namespace
