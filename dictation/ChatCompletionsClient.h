#pragma once

#include "dictation/ServiceError.h"
#include "settings/Enumerations.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class AppSettings;
class Clock;
class QNetworkAccessManager;
class QNetworkReply;

// Improves a finished transcript or converts it into Swiss German through the
// OpenAI chat completions endpoint. Completions run on the main thread.
class ChatCompletionsClient : public QObject {
    Q_OBJECT

public:
    using ApiKeyProvider = std::function<QString()>;
    using Completion = std::function<void(const TextResult&)>;

    static constexpr int kRequestTimeoutMs = 60'000;
    static constexpr int kResourceTimeoutMs = 600'000;

    // The key provider is asked at each request.
    ChatCompletionsClient(const AppSettings& settings, const ApiKeyProvider& apiKeyProvider, Clock& clock,
                       QObject* parent = nullptr);
    ~ChatCompletionsClient() override;

    void improveText(const QString& text, TextImprovementType type, TranscriptionLanguage language, Completion done);
    void convertToSwissGerman(const QString& text, Completion done);

    QUrl chatEndpoint() const { return chatEndpoint_; }

private:
    struct Request;

    void send(const Request& request, Completion done);
    void handleReply(QNetworkReply* reply, const Request& request, const Completion& done);
    QNetworkAccessManager& network();

    ApiKeyProvider apiKeyProvider_;
    QUrl chatEndpoint_;
    Clock& clock_;
    std::unique_ptr<QNetworkAccessManager> network_;  // made on first use
};
