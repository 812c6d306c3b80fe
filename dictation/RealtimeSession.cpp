#include "dictation/RealtimeSession.h"

#include "common/ChangeNotify.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

namespace {

const QString kTranscribeModel = QStringLiteral("gpt-realtime-whisper");

// How long a socket may take to finish its close handshake before it is cut.
constexpr int kCloseHandshakeMs = 5000;

QString socketErrorText(const QWebSocket* socket)
{
    if (socket && !socket->errorString().isEmpty() && socket->error() != QAbstractSocket::UnknownSocketError)
        return socket->errorString();
    return QStringLiteral("Socket is not connected");
}

// The message of an event's "error" object, or "unknown".
QString errorMessage(const QJsonObject& event)
{
    const QJsonValue message = event.value("error").toObject().value("message");
    return message.isString() ? message.toString() : QStringLiteral("unknown");
}

} // namespace

RealtimeSession::RealtimeSession(RealtimeMode mode, Clock& clock, QObject* parent)
    : QObject(parent)
    , mode_(std::move(mode))
    , clock_(clock)
{
}

RealtimeSession::~RealtimeSession()
{
    // Callbacks of the owner must not run while it tears us down.
    pendingStart_ = nullptr;
    completionContinuation_ = nullptr;
    translateFinish_ = nullptr;
    finishAfterStart_ = nullptr;
    close();
}

QJsonObject RealtimeSession::configuration(const RealtimeMode& mode)
{
    if (mode.isTranslate()) {
        return QJsonObject{
            {"type", "session.update"},
            {"session", QJsonObject{{"audio", QJsonObject{{"output", QJsonObject{{"language", mode.targetLanguage}}}}}}},
        };
    }
    const QJsonObject input{
        {"format", QJsonObject{{"type", "audio/pcm"}, {"rate", 24000}}},
        {"transcription", QJsonObject{{"model", kTranscribeModel}, {"language", mode.language.left(2)}}},
        {"turn_detection", QJsonValue::Null},
    };
    return QJsonObject{
        {"type", "session.update"},
        {"session", QJsonObject{{"type", "transcription"}, {"audio", QJsonObject{{"input", input}}}}},
    };
}

void RealtimeSession::open(const QNetworkRequest& request, StartCallback done)
{
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    task_ = socket;
    receiving_ = true;

    // The receive loop: every frame of this socket until it fails or is closed.
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (receiving_)
            handleMessage(text.toUtf8());
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        if (receiving_)
            handleMessage(bytes);
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) { handleReceiveError(socket->errorString()); });
    // We detach from a socket before closing it, so a close handshake seen here is the service's.
    auto closedByService = std::make_shared<bool>(false);
    connect(socket, &QWebSocket::aboutToClose, this, [closedByService] { *closedByService = true; });
    connect(socket, &QWebSocket::disconnected, this, [this, socket, closedByService] {
        if (*closedByService && serviceClosed_) {
            // The service said "session.closed" and then closed, as it should.
            handleServiceClosed();
            return;
        }
        QString description;
        if (*closedByService) {
            description = QStringLiteral("The service closed the WebSocket (code %1)").arg(int(socket->closeCode()));
            if (!socket->closeReason().isEmpty())
                description += QStringLiteral(": ") + socket->closeReason();
        } else if (socket->error() != QAbstractSocket::UnknownSocketError) {
            description = socket->errorString();
        } else {
            description = QStringLiteral("The WebSocket connection was lost");
        }
        handleReceiveError(description);
    });
    connect(socket, &QWebSocket::connected, this, [this] {
        handshakeTimer_.reset();
        if (!pendingStart_)
            return;
        auto callback = std::move(pendingStart_);
        pendingStart_ = nullptr;
        const auto error = send(configuration(mode_));
        const QList<QByteArray> waiting = std::exchange(audioBeforeStart_, {});
        if (!error) {
            qCInfo(lcRealtime, "Realtime session started: %s", qUtf8Printable(mode_.description()));
            for (const QByteArray& pcm : waiting)
                appendAudio(pcm);
        }
        QPointer<RealtimeSession> self(this);
        callback(error);
        if (self && finishAfterStart_) {
            if (error)
                end(std::exchange(finishAfterStart_, nullptr), TextResult::failure(*error));
            else
                finishNow(std::exchange(finishAfterStart_, nullptr));
        }
    });

    pendingStart_ = std::move(done);
    setConnected(true);
    // QWebSocket applies no time-out to the connection or the upgrade itself.
    handshakeTimer_ = clock_.singleShot(kHandshakeTimeout, [this] {
        if (!pendingStart_)
            return;
        handleReceiveError(QStringLiteral("The service did not answer the connection within %1 s")
                               .arg(kHandshakeTimeout.count() / 1000));
        close();
    });
    socket->open(request);
}

std::optional<ServiceError> RealtimeSession::send(const QJsonObject& message)
{
    if (!task_)
        return ServiceError::fromOpenAI(OpenAIError::apiError(-1));
    const QByteArray utf8 = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (utf8.isEmpty())
        return ServiceError::fromOpenAI(OpenAIError::apiError(-1));
    if (task_->state() != QAbstractSocket::ConnectedState
        || task_->sendTextMessage(QString::fromUtf8(utf8)) < utf8.size())
        return ServiceError::passedThrough(socketErrorText(task_));
    return std::nullopt;
}

void RealtimeSession::appendAudio(const QByteArray& pcm)
{
    if (!isConnected_ || !task_ || sessionFailed_)
        return;
    if (pendingStart_) {
        audioBeforeStart_.append(pcm);
        return;
    }
    const QString type = mode_.isTranslate() ? QStringLiteral("session.input_audio_buffer.append")
                                             : QStringLiteral("input_audio_buffer.append");
    const QJsonObject message{{"type", type}, {"audio", QString::fromLatin1(pcm.toBase64())}};
    if (const auto error = send(message)) {
        if (isConnected_ && !sessionFailed_ && !firstAppendFailureLogged_) {
            qCCritical(lcRealtime, "appendAudio failed: %s", qUtf8Printable(error->description()));
            firstAppendFailureLogged_ = true;
        }
        return;
    }
    bytesAppended_ += pcm.size();
}

void RealtimeSession::handleMessage(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject event = document.object();
    if (!event.value("type").isString())
        return;
    const QString type = event.value("type").toString();
    const bool transcribing = !mode_.isTranslate();

    if (type == QLatin1String("conversation.item.input_audio_transcription.delta")) {
        if (!transcribing || !event.value("delta").isString())
            return;
        const QString item = event.value("item_id").isString() ? event.value("item_id").toString()
                                                               : QStringLiteral("default");
        pendingItems_[item] += event.value("delta").toString();
        setLiveText(pendingItems_.values().join(QLatin1Char(' ')));
    } else if (type == QLatin1String("conversation.item.input_audio_transcription.completed")) {
        if (!transcribing)
            return;
        if (event.value("transcript").isString()) {
            if (!finalTranscript_.isEmpty())
                finalTranscript_ += QLatin1Char(' ');
            finalTranscript_ += event.value("transcript").toString().trimmed();
            setLiveText(finalTranscript_);
        }
        if (hasCommitted_ && completionContinuation_)
            end(std::exchange(completionContinuation_, nullptr), TextResult::success(finalTranscript_));
    } else if (type == QLatin1String("conversation.item.input_audio_transcription.failed")) {
        if (!transcribing)
            return;
        // The item could not be transcribed; the session itself stays usable.
        const QString message = errorMessage(event);
        qCCritical(lcRealtime, "Transcription failed: %s", qUtf8Printable(message));
        setLastError(message);
        if (hasCommitted_)
            failWaitingFinish(ServiceError::fromOpenAI(OpenAIError::apiError(-2), message));
    } else if (type == QLatin1String("session.output_transcript.delta")
               || type == QLatin1String("response.output_audio_transcript.delta")) {
        if (event.value("delta").isString()) {
            translateAccumulated_ += event.value("delta").toString();
            setLiveText(translateAccumulated_);
        }
    } else if (type == QLatin1String("session.output_transcript.completed")
               || type == QLatin1String("session.output_transcript.done")
               || type == QLatin1String("response.output_audio_transcript.done")) {
        QString text = translateAccumulated_;
        if (text.isEmpty() && event.value("transcript").isString())
            text = event.value("transcript").toString();
        if (!text.isEmpty()) {
            finalTranscript_ = text.trimmed();
            setLiveText(finalTranscript_);
        }
    } else if (type == QLatin1String("session.closed")) {
        serviceClosed_ = true;
        maybeFinishTranslate();
    } else if (type == QLatin1String("error")) {
        const QString message = errorMessage(event);
        qCCritical(lcRealtime, "Realtime error: %s", qUtf8Printable(message));
        setLastError(message);
        sessionFailed_ = true;
        const ServiceError error = ServiceError::fromOpenAI(OpenAIError::apiError(-2), message);
        if (!failure_)
            failure_ = error;
        failWaitingFinish(error);
    }
    // "session.output_audio.delta" (translated audio) and everything else: ignored.
}

void RealtimeSession::handleReceiveError(const QString& description)
{
    if (!receiving_)
        return;
    receiving_ = false;
    qCCritical(lcRealtime, "WS receive failed: %s", qUtf8Printable(description));
    setConnected(false);
    setLastError(description);
    const ServiceError error = ServiceError::passedThrough(description);
    if (!failure_)
        failure_ = error;
    if (pendingStart_) {
        // The configuration could not be sent: the connection never opened.
        handshakeTimer_.reset();
        audioBeforeStart_.clear();
        QPointer<RealtimeSession> self(this);
        std::exchange(pendingStart_, nullptr)(error);
        if (!self)
            return;
    }
    failWaitingFinish(error);
}

void RealtimeSession::handleServiceClosed()
{
    receiving_ = false;
    setConnected(false);
    maybeFinishTranslate();
}

void RealtimeSession::failWaitingFinish(const ServiceError& error)
{
    if (finishAfterStart_) {
        end(std::exchange(finishAfterStart_, nullptr), TextResult::failure(error));
    } else if (completionContinuation_) {
        end(std::exchange(completionContinuation_, nullptr), TextResult::failure(error));
    } else if (translateFinish_) {
        // Nothing more will come: the tail is what has arrived.
        serviceClosed_ = true;
        maybeFinishTranslate();
    }
}

void RealtimeSession::finish(FinishCallback done)
{
    if (finishing_ || ended_) {
        // One finish per session; the first one owns the result.
        if (done)
            done(TextResult::failure(ServiceError::cancellation()));
        return;
    }
    finishing_ = true;
    if (pendingStart_) {
        // The connection is still being made: finish once it is, with the audio that waited for it.
        finishAfterStart_ = std::move(done);
        return;
    }
    finishNow(std::move(done));
}

void RealtimeSession::finishNow(FinishCallback done)
{
    const QString textSoFar = !finalTranscript_.isEmpty() ? finalTranscript_ : translateAccumulated_.trimmed();
    if (!isConnected_ || sessionFailed_) {
        // Lost or failed: what text there is, otherwise why it failed, never an empty success.
        if (!textSoFar.isEmpty())
            end(std::move(done), TextResult::success(textSoFar));
        else
            end(std::move(done), TextResult::failure(failure_.value_or(
                                     ServiceError::fromOpenAI(OpenAIError::apiError(-2)))));
        return;
    }
    if (bytesAppended_ < kMinimumCommitBytes) {
        end(std::move(done),
            TextResult::success(mode_.isTranslate() ? translateAccumulated_.trimmed() : finalTranscript_));
        return;
    }
    if (mode_.isTranslate()) {
        // The service flushes its pending audio and answers "session.closed" after the last text.
        send(QJsonObject{{"type", "session.close"}});
        translateFinish_ = std::move(done);
        translateMinimumTimer_ = clock_.singleShot(kTranslateCloseMinimum, [this] {
            minimumWaitElapsed_ = true;
            maybeFinishTranslate();
        });
        translateMaximumTimer_ = clock_.singleShot(kTranslateCloseMaximum, [this] { finishTranslate(); });
        return;
    }

    if (const auto error = send(QJsonObject{{"type", "input_audio_buffer.commit"}})) {
        end(std::move(done), TextResult::failure(*error));
        return;
    }
    hasCommitted_ = true;
    completionContinuation_ = std::move(done);
    finalTextTimer_ = clock_.singleShot(kFinalTextTimeout, [this] {
        const QString description = QStringLiteral("No transcript arrived within %1 s after the commit")
                                        .arg(kFinalTextTimeout.count() / 1000);
        qCCritical(lcRealtime, "%s", qUtf8Printable(description));
        setLastError(description);
        failWaitingFinish(ServiceError::passedThrough(description));
    });
}

void RealtimeSession::maybeFinishTranslate()
{
    if (translateFinish_ && minimumWaitElapsed_ && serviceClosed_)
        finishTranslate();
}

void RealtimeSession::finishTranslate()
{
    if (!translateFinish_)
        return;
    const QString text = (!finalTranscript_.isEmpty() ? finalTranscript_ : translateAccumulated_).trimmed();
    // A translation that lost its connection without any text failed.
    if (text.isEmpty() && failure_)
        end(std::exchange(translateFinish_, nullptr), TextResult::failure(*failure_));
    else
        end(std::exchange(translateFinish_, nullptr), TextResult::success(text));
}

void RealtimeSession::cancel()
{
    const auto cancelled = ServiceError::cancellation();
    audioBeforeStart_.clear();
    if (pendingStart_)
        std::exchange(pendingStart_, nullptr)(cancelled);
    if (finishAfterStart_)
        end(std::exchange(finishAfterStart_, nullptr), TextResult::failure(cancelled));
    else if (completionContinuation_)
        end(std::exchange(completionContinuation_, nullptr), TextResult::failure(cancelled));
    else if (translateFinish_)
        end(std::exchange(translateFinish_, nullptr), TextResult::failure(cancelled));
    else
        end(nullptr, TextResult::failure(cancelled));
}

void RealtimeSession::end(FinishCallback done, const TextResult& result)
{
    close();
    if (!ended_) {
        ended_ = true;
        emit ended();
    }
    if (done)
        done(result);
}

void RealtimeSession::close()
{
    receiving_ = false;
    handshakeTimer_.reset();
    finalTextTimer_.reset();
    translateMinimumTimer_.reset();
    translateMaximumTimer_.reset();
    if (task_) {
        QWebSocket* socket = task_;
        task_ = nullptr;
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ConnectedState) {
            // The close handshake may outlive the session: the socket goes when it is done, or cut after a bound.
            socket->setParent(parent());
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(kCloseHandshakeMs, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, QString());
        } else {
            // Still connecting (or already gone): there is no session to close.
            socket->abort();
            socket->deleteLater();
        }
    }
    setConnected(false);
}

void RealtimeSession::setLiveText(const QString& text)
{
    changeAndNotify(this, liveText_, text, &RealtimeSession::liveTextChanged);
}

void RealtimeSession::setConnected(bool connected)
{
    changeAndNotify(this, isConnected_, connected, &RealtimeSession::isConnectedChanged);
}

void RealtimeSession::setLastError(const std::optional<QString>& error)
{
    changeAndNotify(this, lastError_, error, &RealtimeSession::lastErrorChanged);
}
