#pragma once

#include "dictation/RealtimeMode.h"
#include "dictation/ServiceError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QNetworkRequest;
class QWebSocket;
class Timer;

// One WebSocket session with the OpenAI Realtime service, from the handshake to
// the final text. Every wait is bounded on the injected clock: the handshake,
// the final text after a commit, and the translation's tail after
// "session.close". finish() reports once; afterwards the session is closed and
// ended() has been emitted. Main thread only.
class RealtimeSession : public QObject {
    Q_OBJECT

public:
    using StartCallback = std::function<void(std::optional<ServiceError> error)>;
    using FinishCallback = std::function<void(const TextResult& result)>;

    static constexpr qint64 kMinimumCommitBytes = 4800;  // 100 ms of 24 kHz 16-bit mono
    static constexpr std::chrono::milliseconds kHandshakeTimeout{60'000};
    static constexpr std::chrono::milliseconds kFinalTextTimeout{30'000};
    static constexpr std::chrono::milliseconds kTranslateCloseMinimum{600};
    static constexpr std::chrono::milliseconds kTranslateCloseMaximum{5'000};

    RealtimeSession(RealtimeMode mode, Clock& clock, QObject* parent = nullptr);
    ~RealtimeSession() override;

    // Connects and sends the configuration; done runs once, with no error when it went out.
    void open(const QNetworkRequest& request, StartCallback done);
    // Sends one PCM chunk; failures are logged once per session, never reported.
    // Chunks that come while the connection is being made wait for it and go out
    // in order right after the configuration.
    void appendAudio(const QByteArray& pcm);
    // Commits (transcribe) or closes (translate) and reports the final text or the
    // failure; while the connection is being made, once it is (or has failed).
    void finish(FinishCallback done);
    // Fails whatever waits with a cancellation error and closes.
    void cancel();

    const RealtimeMode& mode() const { return mode_; }
    QString liveText() const { return liveText_; }
    bool isConnected() const { return isConnected_; }
    std::optional<QString> lastError() const { return lastError_; }
    bool hasEnded() const { return ended_; }

    // The "session.update" message for a mode.
    static QJsonObject configuration(const RealtimeMode& mode);

signals:
    void liveTextChanged();
    void isConnectedChanged();
    void lastErrorChanged();
    // Closed with nothing waiting any more; emitted once, before the last callback runs.
    void ended();

private:
    std::optional<ServiceError> send(const QJsonObject& message);
    void handleMessage(const QByteArray& bytes);
    void handleReceiveError(const QString& description);
    void handleServiceClosed();
    void failStart(const ServiceError& error);
    void failWaitingFinish(const ServiceError& error);
    void finishNow(FinishCallback done);
    void maybeFinishTranslate();
    void finishTranslate();
    // Closes, marks the session ended and reports result to done.
    void end(FinishCallback done, const TextResult& result);
    void close();

    void setLiveText(const QString& text);
    void setConnected(bool connected);
    void setLastError(const std::optional<QString>& error);

    RealtimeMode mode_;
    Clock& clock_;

    QString liveText_;
    bool isConnected_ = false;
    std::optional<QString> lastError_;

    QPointer<QWebSocket> task_;
    bool receiving_ = false;
    bool finishing_ = false;  // finish() was called
    bool ended_ = false;
    StartCallback pendingStart_;
    FinishCallback completionContinuation_;  // transcribe: waiting for the text after the commit
    FinishCallback translateFinish_;         // translate: waiting for the tail after "session.close"
    FinishCallback finishAfterStart_;        // finish() came while the connection was being made
    QList<QByteArray> audioBeforeStart_;     // chunks that came while the connection was being made
    std::optional<ServiceError> failure_;    // why the session failed or dropped, first reason wins
    QString finalTranscript_;
    QMap<QString, QString> pendingItems_;
    QString translateAccumulated_;
    bool hasCommitted_ = false;
    bool sessionFailed_ = false;
    bool serviceClosed_ = false;       // "session.closed" arrived, or the socket went away
    bool minimumWaitElapsed_ = false;  // the 600 ms after "session.close" have passed
    qint64 bytesAppended_ = 0;
    bool firstAppendFailureLogged_ = false;

    std::unique_ptr<Timer> handshakeTimer_;
    std::unique_ptr<Timer> finalTextTimer_;
    std::unique_ptr<Timer> translateMinimumTimer_;
    std::unique_ptr<Timer> translateMaximumTimer_;
};
