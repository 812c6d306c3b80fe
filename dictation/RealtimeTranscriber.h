#pragma once

#include "dictation/ServiceError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class Clock;
class QWebSocket;
class Timer;

// One WebSocket session per recording with the OpenAI Realtime service:
// configures it for transcription or live translation, streams PCM chunks,
// publishes the growing text and returns the final text from finish().
// Main thread only; the asynchronous operations report through callbacks.
class RealtimeTranscriber : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveTextChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    struct Mode {
        enum class Kind { transcribe, translate };

        Kind kind = Kind::transcribe;
        QString language;                     // transcribe: "de", "en", "de-CH", ...
        std::optional<QString> sourceLanguage;  // translate: not sent to the service
        QString targetLanguage;               // translate

        static Mode transcribe(const QString& language) { return {Kind::transcribe, language, std::nullopt, {}}; }
        static Mode translate(std::optional<QString> source, const QString& target)
        {
            return {Kind::translate, {}, std::move(source), target};
        }
        // For the log: "transcribe(de)", "translate(auto->en)".
        QString description() const;
        bool operator==(const Mode&) const = default;
    };

    using ApiKeyProvider = std::function<QString()>;
    using StartCallback = std::function<void(std::optional<ServiceError> error)>;
    using FinishCallback = std::function<void(const TextResult& result)>;

    static constexpr qint64 kMinimumCommitBytes = 4800;  // 100 ms of 24 kHz 16-bit mono
    static constexpr int kTranslateCloseWaitMs = 600;

    // The base URL is read from settings at each start; the key provider runs
    // at each start (production passes ApiKeyStore::resolve).
    RealtimeTranscriber(const AppSettings& settings, ApiKeyProvider apiKey, Clock& clock, QObject* parent = nullptr);
    ~RealtimeTranscriber() override;

    QString liveText() const { return liveText_; }
    bool isConnected() const { return isConnected_; }
    std::optional<QString> lastError() const { return lastError_; }
    QString lastErrorText() const { return lastError_.value_or(QString()); }

    // Opens the session and sends its configuration; done runs once, with no
    // error when the configuration went out. Missing key: fails at once, no connection.
    void start(const Mode& mode, StartCallback done);
    // Sends one PCM chunk; failures are logged once per session, never reported.
    void appendAudio(const QByteArray& pcm);
    // Commits (transcribe) or closes (translate) and reports the final text.
    void finish(FinishCallback done);
    // Fails a waiting finish with a cancellation error and closes.
    void cancel();

    // The WebSocket URL for a mode, from an http(s) base URL.
    static QUrl endpoint(const QString& baseUrl, const Mode& mode);
    // The "session.update" message for a mode.
    static QJsonObject sessionConfiguration(const Mode& mode);

signals:
    void liveTextChanged();
    void isConnectedChanged();
    void lastErrorChanged();

private:
    std::optional<ServiceError> send(const QJsonObject& message);
    void handleMessage(const QByteArray& bytes);
    void handleReceiveError(const QString& description);
    void resumeFinish(const TextResult& result);
    void finishTranslate();
    void close();
    void dropTask();

    void setLiveText(const QString& text);
    void setConnected(bool connected);
    void setLastError(const std::optional<QString>& error);

    const AppSettings& settings_;
    ApiKeyProvider apiKey_;
    Clock& clock_;

    QString liveText_;
    bool isConnected_ = false;
    std::optional<QString> lastError_;

    QPointer<QWebSocket> task_;
    bool receiving_ = false;                 // the receive loop runs for task_
    FinishCallback completionContinuation_;  // a finish waiting for the final transcript
    StartCallback pendingStart_;             // a start waiting for the connection
    QString finalTranscript_;
    QMap<QString, QString> pendingItems_;
    QString translateAccumulated_;
    bool hasCommitted_ = false;
    bool sessionFailed_ = false;
    qint64 bytesAppended_ = 0;
    std::optional<Mode> currentMode_;
    bool firstAppendFailureLogged_ = false;

    std::unique_ptr<Timer> translateCloseTimer_;  // the wait after "session.close"
    FinishCallback translateFinish_;
};
