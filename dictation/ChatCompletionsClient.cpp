#include "dictation/ChatCompletionsClient.h"

#include "dictation/ChatPrompts.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <memory>

struct ChatCompletionsClient::Request {
    QString input;            // returned unchanged when the answer has no choices
    QString systemPrompt;
    QString userPrompt;
    QString sendingLine;      // "🚀 ..." before sending
    QString successPrefix;    // "✅ ..." + result
};

namespace {

// Reads the content of the first choice (none when the list is empty); any
// other shape than choices[].message.content is a decoding error.
bool decodeFirstChoice(const QByteArray& body, std::optional<QString>* first, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("The response could not be decoded: %1").arg(parseError.errorString());
        return false;
    }
    if (!document.object().value("choices").isArray()) {
        *error = QStringLiteral("The response could not be decoded: no \"choices\" list");
        return false;
    }
    for (const QJsonValue& choice : document.object().value("choices").toArray()) {
        const QJsonValue content = choice.toObject().value("message").toObject().value("content");
        if (!content.isString()) {
            *error = QStringLiteral("The response could not be decoded: a choice has no message content");
            return false;
        }
        if (!*first)
            *first = content.toString();
    }
    return true;
}

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

ChatCompletionsClient::ChatCompletionsClient(const AppSettings& settings, const ApiKeyProvider& apiKeyProvider,
                                       Clock& clock, QObject* parent)
    : QObject(parent)
    , apiKeyProvider_(apiKeyProvider)
    , chatEndpoint_(settings.openAIBaseURL() + QStringLiteral("/v1/chat/completions"))
    , clock_(clock)
{
}

ChatCompletionsClient::~ChatCompletionsClient() = default;

QNetworkAccessManager& ChatCompletionsClient::network()
{
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
        network_->setTransferTimeout(kRequestTimeoutMs);
    }
    return *network_;
}

void ChatCompletionsClient::improveText(const QString& text, TextImprovementType type, TranscriptionLanguage language,
                                     Completion done)
{
    qCInfo(lcDictation).noquote() << QStringLiteral("✨ Improving text with type: ") + rawValue(type) + QStringLiteral(", language: ")
              + displayName(language) + QStringLiteral("...");
    send({text, ChatPrompts::improvementSystemPrompt(type, language),
          ChatPrompts::improvementUserPrompt(text, type, language),
          QStringLiteral("🚀 Sending text improvement request..."), QStringLiteral("✅ Text improved: ")},
         std::move(done));
}

void ChatCompletionsClient::convertToSwissGerman(const QString& text, Completion done)
{
    qCInfo(lcDictation).noquote() << QStringLiteral("🇨🇭 Converting to Swiss German dialect...");
    send({text, ChatPrompts::swissGermanSystemPrompt(), ChatPrompts::swissGermanUserPrompt(text),
          QStringLiteral("🚀 Sending GPT request..."), QStringLiteral("✅ Converted to Swiss German: ")},
         std::move(done));
}

void ChatCompletionsClient::send(const Request& request, Completion done)
{
    // Asked for each request: a key entered after launch counts at once.
    const QString apiKey = apiKeyProvider_ ? apiKeyProvider_() : QString();
    if (apiKey.isEmpty()) {
        done(TextResult::failure(ServiceError::fromOpenAI(OpenAIError::missingAPIKey())));
        return;
    }

    const QJsonObject body{
        {"model", "gpt-4o-mini"},
        {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", request.systemPrompt}},
                                QJsonObject{{"role", "user"}, {"content", request.userPrompt}}}},
        {"temperature", 0.3},
    };

    QNetworkRequest http(chatEndpoint_);
    http.setTransferTimeout(kRequestTimeoutMs);
    http.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    http.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    http.setRawHeader("Content-Type", "application/json");

    qCInfo(lcDictation).noquote() << request.sendingLine;
    QNetworkReply* reply = network().post(http, QJsonDocument(body).toJson(QJsonDocument::Compact));

    // The whole exchange, waits included, may take at most the resource time-out.
    std::shared_ptr<Timer> deadline = clock_.createTimer();
    QPointer<QNetworkReply> guard(reply);
    deadline->start(std::chrono::milliseconds(kResourceTimeoutMs), false, [guard] {
        if (guard)
            guard->abort();
    });

    connect(reply, &QNetworkReply::finished, this, [this, reply, request, done = std::move(done), deadline]() mutable {
        deadline->stop();
        reply->deleteLater();
        handleReply(reply, request, done);
    });
}

void ChatCompletionsClient::handleReply(QNetworkReply* reply, const Request& request, const Completion& done)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No HTTP answer at all: the transport failed (refused, reset, time-out) or the peer spoke no HTTP.
        if (reply->error() != QNetworkReply::NoError) {
            done(TextResult::failure(ServiceError::passedThrough(reply->errorString())));
        } else {
            done(TextResult::failure(ServiceError::fromOpenAI(OpenAIError::invalidResponse())));
        }
        return;
    }

    const int statusCode = status.toInt();
    const QByteArray body = reply->readAll();
    qCInfo(lcDictation).noquote() << QStringLiteral("📨 GPT Response status: %1").arg(statusCode);

    if (statusCode != 200) {
        if (isValidUtf8(body))
            qCWarning(lcDictation).noquote() << QStringLiteral("❌ GPT Error (%1): ").arg(statusCode) + QString::fromUtf8(body);
        done(TextResult::failure(ServiceError::fromOpenAI(OpenAIError::apiError(statusCode))));
        return;
    }

    QString decodeError;
    std::optional<QString> first;
    if (!decodeFirstChoice(body, &first, &decodeError)) {
        done(TextResult::failure(ServiceError::passedThrough(decodeError)));
        return;
    }
    const QString result = first.value_or(request.input);
    qCInfo(lcDictation).noquote() << request.successPrefix + result;
    done(TextResult::success(result));
}
