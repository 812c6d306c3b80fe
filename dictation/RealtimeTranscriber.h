#pragma once

#include "dictation/RealtimeMode.h"
#include "dictation/RealtimeSession.h"
#include "dictation/ServiceError.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class AppSettings;
class Clock;

// Opens one Realtime session per recording (transcription or live translation),
// streams its PCM chunks, publishes the growing text and returns the final text
// from finish(). A finishing session runs on by itself: the next start opens a
// new one without cutting the previous one short. Main thread only; the
// asynchronous operations report through callbacks.
class RealtimeTranscriber : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString liveText READ liveText NOTIFY liveTextChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    using Mode = RealtimeMode;
    using ApiKeyProvider = std::function<QString()>;
    using StartCallback = RealtimeSession::StartCallback;
    using FinishCallback = RealtimeSession::FinishCallback;

    static constexpr qint64 kMinimumCommitBytes = RealtimeSession::kMinimumCommitBytes;

    // The base URL is read from settings at each start; the key provider runs
    // at each start (production passes ApiKeyStore::resolve).
    RealtimeTranscriber(const AppSettings& settings, ApiKeyProvider apiKey, Clock& clock, QObject* parent = nullptr);
    ~RealtimeTranscriber() override;

    // The state of the latest session.
    QString liveText() const { return liveText_; }
    bool isConnected() const { return isConnected_; }
    std::optional<QString> lastError() const { return lastError_; }
    QString lastErrorText() const { return lastError_.value_or(QString()); }

    // Opens a session and sends its configuration; done runs once, with no
    // error when the configuration went out. Missing key: fails at once, no connection.
    void start(const Mode& mode, StartCallback done);
    // The error start() would fail with at once (no API key), found without connecting.
    std::optional<ServiceError> keyError() const;
    // Sends one PCM chunk of the recording session; failures are logged once per session.
    void appendAudio(const QByteArray& pcm);
    // Ends the recording session: commits (transcribe) or closes (translate)
    // and reports its final text or its failure, whatever starts meanwhile.
    void finish(FinishCallback done);
    // Fails a start or finish of the recording session with a cancellation
    // error and closes it; sessions already finishing are left alone.
    void cancel();

    // The WebSocket URL for a mode, from an http(s) base URL.
    static QUrl endpoint(const QString& baseUrl, const Mode& mode);
    // The "session.update" message for a mode.
    static QJsonObject sessionConfiguration(const Mode& mode) { return RealtimeSession::configuration(mode); }

signals:
    void liveTextChanged();
    void isConnectedChanged();
    void lastErrorChanged();

private:
    void show(RealtimeSession* session);
    void setLiveText(const QString& text);
    void setConnected(bool connected);
    void setLastError(const std::optional<QString>& error);

    const AppSettings& settings_;
    ApiKeyProvider apiKey_;
    Clock& clock_;

    QString liveText_;
    bool isConnected_ = false;
    std::optional<QString> lastError_;

    RealtimeSession* recording_ = nullptr;  // the session appends go to, until finish or cancel
    RealtimeSession* shown_ = nullptr;      // the latest session, whose state is published
};
