#include "dictation/RealtimeTranscriber.h"

#include "platform/Clock.h"
#include "settings/AppSettings.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

#include <memory>

Q_LOGGING_CATEGORY(lcRealtime, "parlovox.realtime")

namespace {

const QString kTranscribeModel = QStringLiteral("gpt-realtime-whisper");
const QString kTranslateModel = QStringLiteral("gpt-realtime-translate");

bool isTranscribeOrNone(const std::optional<RealtimeTranscriber::Mode>& mode)
{
    return !mode || mode->kind == RealtimeTranscriber::Mode::Kind::transcribe;
}

bool isTranslate(const std::optional<RealtimeTranscriber::Mode>& mode)
{
    return mode && mode->kind == RealtimeTranscriber::Mode::Kind::translate;
}

QString socketErrorText(const QWebSocket* socket)
{
    if (socket && !socket->errorString().isEmpty() && socket->error() != QAbstractSocket::UnknownSocketError)
        return socket->errorString();
    return QStringLiteral("Socket is not connected");
}

}  // namespace

QString RealtimeTranscriber::Mode::description() const
{
    if (kind == Kind::transcribe)
        return QStringLiteral("transcribe(%1)").arg(language);
    return QStringLiteral("translate(%1->%2)").arg(sourceLanguage.value_or(QStringLiteral("auto")), targetLanguage);
}

RealtimeTranscriber::RealtimeTranscriber(const AppSettings& settings, ApiKeyProvider apiKey, Clock& clock,
                                         QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , apiKey_(std::move(apiKey))
    , clock_(clock)
{
}

RealtimeTranscriber::~RealtimeTranscriber()
{
    // Callbacks of the owner must not run while it tears us down.
    completionContinuation_ = nullptr;
    translateFinish_ = nullptr;
    pendingStart_ = nullptr;
    close();
}

QUrl RealtimeTranscriber::endpoint(const QString& baseUrl, const Mode& mode)
{
    QUrl url(baseUrl);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (scheme == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrlQuery query;
    if (mode.kind == Mode::Kind::transcribe) {
        path += QStringLiteral("/v1/realtime");
        query.addQueryItem(QStringLiteral("intent"), QStringLiteral("transcription"));
    } else {
        path += QStringLiteral("/v1/realtime/translations");
        query.addQueryItem(QStringLiteral("model"), kTranslateModel);
    }
    url.setPath(path);
    url.setQuery(query);
    return url;
}

QJsonObject RealtimeTranscriber::sessionConfiguration(const Mode& mode)
{
    if (mode.kind == Mode::Kind::translate) {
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

void RealtimeTranscriber::start(const Mode& mode, StartCallback done)
{
    const QString key = apiKey_ ? apiKey_() : QString();
    if (key.isEmpty()) {
        if (done)
            done(ServiceError::fromOpenAI(MacOSOpenAIError::missingAPIKey()));
        return;
    }

    // A translate finish still waiting for its 600 ms ends now, with the text it has.
    if (translateFinish_) {
        translateCloseTimer_.reset();
        finishTranslate();
    }
    if (pendingStart_) {
        auto previous = std::move(pendingStart_);
        pendingStart_ = nullptr;
        previous(ServiceError::cancellation());
    }

    setLiveText(QString());
    finalTranscript_.clear();
    translateAccumulated_.clear();
    pendingItems_.clear();
    hasCommitted_ = false;
    sessionFailed_ = false;
    bytesAppended_ = 0;
    firstAppendFailureLogged_ = false;
    setLastError(std::nullopt);
    currentMode_ = mode;

    QNetworkRequest request(endpoint(settings_.openAIBaseURL(), mode));
    request.setTransferTimeout(60000);
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());

    // The previous task is dropped without a close handshake; its signals no longer reach us.
    dropTask();
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    task_ = socket;

    // The receive loop: every frame of this socket until it fails or is closed.
    receiving_ = true;
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket == task_ && receiving_)
            handleMessage(text.toUtf8());
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& bytes) {
        if (socket == task_ && receiving_)
            handleMessage(bytes);
    });
    const auto errorSignal = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
    connect(socket, errorSignal, this, [this, socket](QAbstractSocket::SocketError) {
        if (socket == task_)
            handleReceiveError(socket->errorString());
    });
    // We detach from a socket before closing it, so a close handshake seen here is the service's.
    auto closedByService = std::make_shared<bool>(false);
    connect(socket, &QWebSocket::aboutToClose, this, [closedByService] { *closedByService = true; });
    connect(socket, &QWebSocket::disconnected, this, [this, socket, closedByService] {
        if (socket != task_)
            return;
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
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket != task_ || !pendingStart_)
            return;
        auto callback = std::move(pendingStart_);
        pendingStart_ = nullptr;
        const auto error = send(sessionConfiguration(*currentMode_));
        if (!error)
            qCInfo(lcRealtime, "Realtime session started: %s", qUtf8Printable(currentMode_->description()));
        callback(error);
    });

    pendingStart_ = std::move(done);
    setConnected(true);
    socket->open(request);
}

std::optional<ServiceError> RealtimeTranscriber::send(const QJsonObject& message)
{
    if (!task_)
        return ServiceError::fromOpenAI(MacOSOpenAIError::apiError(-1));
    const QByteArray utf8 = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (utf8.isEmpty())
        return ServiceError::fromOpenAI(MacOSOpenAIError::apiError(-1));
    if (task_->state() != QAbstractSocket::ConnectedState
        || task_->sendTextMessage(QString::fromUtf8(utf8)) < utf8.size())
        return ServiceError::passedThrough(socketErrorText(task_));
    return std::nullopt;
}

void RealtimeTranscriber::appendAudio(const QByteArray& pcm)
{
    if (!isConnected_ || !task_ || sessionFailed_)
        return;
    const QString type = isTranslate(currentMode_) ? QStringLiteral("session.input_audio_buffer.append")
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

void RealtimeTranscriber::handleMessage(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject event = document.object();
    if (!event.value("type").isString())
        return;
    const QString type = event.value("type").toString();

    if (type == QLatin1String("conversation.item.input_audio_transcription.delta")) {
        if (!isTranscribeOrNone(currentMode_) || !event.value("delta").isString())
            return;
        const QString item = event.value("item_id").isString() ? event.value("item_id").toString()
                                                               : QStringLiteral("default");
        pendingItems_[item] += event.value("delta").toString();
        setLiveText(pendingItems_.values().join(QLatin1Char(' ')));
    } else if (type == QLatin1String("conversation.item.input_audio_transcription.completed")) {
        if (!isTranscribeOrNone(currentMode_))
            return;
        if (event.value("transcript").isString()) {
            if (!finalTranscript_.isEmpty())
                finalTranscript_ += QLatin1Char(' ');
            finalTranscript_ += event.value("transcript").toString().trimmed();
            setLiveText(finalTranscript_);
        }
        if (hasCommitted_ && completionContinuation_)
            resumeFinish(TextResult::success(finalTranscript_));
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
    } else if (type == QLatin1String("error")) {
        QString message = event.value("error").toObject().value("message").toString();
        if (!event.value("error").toObject().value("message").isString())
            message = QStringLiteral("unknown");
        qCCritical(lcRealtime, "Realtime error: %s", qUtf8Printable(message));
        setLastError(message);
        sessionFailed_ = true;
        if (completionContinuation_)
            resumeFinish(TextResult::failure(ServiceError::fromOpenAI(MacOSOpenAIError::apiError(-2))));
    }
    // "session.output_audio.delta" (translated audio) and everything else: ignored.
}

void RealtimeTranscriber::handleReceiveError(const QString& description)
{
    if (!receiving_)
        return;
    receiving_ = false;
    qCCritical(lcRealtime, "WS receive failed: %s", qUtf8Printable(description));
    setConnected(false);
    setLastError(description);
    if (pendingStart_) {
        // The configuration could not be sent: the connection never opened.
        auto callback = std::move(pendingStart_);
        pendingStart_ = nullptr;
        callback(ServiceError::passedThrough(description));
    }
    if (completionContinuation_)
        resumeFinish(TextResult::failure(ServiceError::passedThrough(description)));
}

void RealtimeTranscriber::resumeFinish(const TextResult& result)
{
    auto callback = std::move(completionContinuation_);
    completionContinuation_ = nullptr;
    if (result.ok())
        close();
    if (callback)
        callback(result);
}

void RealtimeTranscriber::finish(FinishCallback done)
{
    auto complete = [&done](const TextResult& result) {
        if (done)
            done(result);
    };
    if (!isConnected_) {
        complete(TextResult::success(finalTranscript_));
        return;
    }
    if (sessionFailed_) {
        close();
        if (!finalTranscript_.isEmpty())
            complete(TextResult::success(finalTranscript_));
        else if (!translateAccumulated_.isEmpty())
            complete(TextResult::success(translateAccumulated_));
        else
            complete(TextResult::failure(ServiceError::fromOpenAI(MacOSOpenAIError::apiError(-2))));
        return;
    }
    if (bytesAppended_ < kMinimumCommitBytes) {
        close();
        complete(TextResult::success(isTranslate(currentMode_) ? translateAccumulated_.trimmed() : finalTranscript_));
        return;
    }
    if (isTranslate(currentMode_)) {
        send(QJsonObject{{"type", "session.close"}});
        if (translateFinish_) {
            // At most one finish waits; an earlier one gives way.
            auto previous = std::move(translateFinish_);
            previous(TextResult::failure(ServiceError::cancellation()));
        }
        translateFinish_ = std::move(done);
        translateCloseTimer_ = clock_.singleShot(std::chrono::milliseconds(kTranslateCloseWaitMs), [this] {
            finishTranslate();
        });
        return;
    }

    if (const auto error = send(QJsonObject{{"type", "input_audio_buffer.commit"}})) {
        complete(TextResult::failure(*error));
        return;
    }
    hasCommitted_ = true;
    if (completionContinuation_) {
        auto previous = std::move(completionContinuation_);
        previous(TextResult::failure(ServiceError::cancellation()));
    }
    completionContinuation_ = std::move(done);
}

void RealtimeTranscriber::finishTranslate()
{
    auto callback = std::move(translateFinish_);
    translateFinish_ = nullptr;
    close();
    const QString text = (!finalTranscript_.isEmpty() ? finalTranscript_ : translateAccumulated_).trimmed();
    if (callback)
        callback(TextResult::success(text));
}

void RealtimeTranscriber::cancel()
{
    if (completionContinuation_) {
        auto callback = std::move(completionContinuation_);
        completionContinuation_ = nullptr;
        callback(TextResult::failure(ServiceError::cancellation()));
    }
    if (pendingStart_) {
        auto callback = std::move(pendingStart_);
        pendingStart_ = nullptr;
        callback(ServiceError::cancellation());
    }
    close();
}

void RealtimeTranscriber::close()
{
    receiving_ = false;
    if (task_) {
        QWebSocket* socket = task_;
        task_ = nullptr;
        socket->disconnect(this);
        // The close handshake finishes on its own; the socket goes when the peer has closed.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, QString());
        } else {
            // Still connecting (or already gone): there is no session to close.
            socket->abort();
            socket->deleteLater();
        }
    }
    setConnected(false);
}

void RealtimeTranscriber::dropTask()
{
    receiving_ = false;
    if (!task_)
        return;
    QWebSocket* socket = task_;
    task_ = nullptr;
    socket->disconnect(this);
    socket->deleteLater();
}

void RealtimeTranscriber::setLiveText(const QString& text)
{
    if (liveText_ == text)
        return;
    liveText_ = text;
    emit liveTextChanged();
}

void RealtimeTranscriber::setConnected(bool connected)
{
    if (isConnected_ == connected)
        return;
    isConnected_ = connected;
    emit isConnectedChanged();
}

void RealtimeTranscriber::setLastError(const std::optional<QString>& error)
{
    if (lastError_ == error)
        return;
    lastError_ = error;
    emit lastErrorChanged();
}
