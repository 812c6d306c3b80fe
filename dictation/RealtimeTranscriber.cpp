#include "dictation/RealtimeTranscriber.h"

#include "common/ChangeNotify.h"
#include "platform/Clock.h"
#include "settings/AppSettings.h"

#include <QNetworkRequest>
#include <QUrlQuery>

namespace {

const QString kTranslateModel = QStringLiteral("gpt-realtime-translate");

} // namespace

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
    // Sessions go first, without calling back into an owner that is going away.
    for (RealtimeSession* session : findChildren<RealtimeSession*>(Qt::FindDirectChildrenOnly)) {
        session->disconnect(this);
        delete session;
    }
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

std::optional<ServiceError> RealtimeTranscriber::keyError() const
{
    if (!apiKey_ || apiKey_().isEmpty())
        return ServiceError::fromOpenAI(OpenAIError::missingAPIKey());
    return std::nullopt;
}

void RealtimeTranscriber::start(const Mode& mode, StartCallback done)
{
    if (const std::optional<ServiceError> error = keyError()) {
        if (done)
            done(*error);
        return;
    }
    const QString key = apiKey_();

    // A session still recording without a finish is dropped; finishing ones run on.
    if (RealtimeSession* previous = std::exchange(recording_, nullptr))
        previous->cancel();

    QNetworkRequest request(endpoint(settings_.openAIBaseURL(), mode));
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());

    auto* session = new RealtimeSession(mode, clock_, this);
    recording_ = session;
    show(session);
    connect(session, &RealtimeSession::ended, this, [this, session] {
        if (recording_ == session)
            recording_ = nullptr;
        if (shown_ != session)
            session->deleteLater();
    });
    session->open(request, std::move(done));
}

void RealtimeTranscriber::show(RealtimeSession* session)
{
    if (RealtimeSession* previous = std::exchange(shown_, session)) {
        disconnect(previous, &RealtimeSession::liveTextChanged, this, nullptr);
        disconnect(previous, &RealtimeSession::isConnectedChanged, this, nullptr);
        disconnect(previous, &RealtimeSession::lastErrorChanged, this, nullptr);
        // A finishing session stays until it ends, then goes by itself.
        if (previous->hasEnded())
            previous->deleteLater();
    }
    connect(session, &RealtimeSession::liveTextChanged, this, [this, session] { setLiveText(session->liveText()); });
    connect(session, &RealtimeSession::isConnectedChanged, this,
            [this, session] { setConnected(session->isConnected()); });
    connect(session, &RealtimeSession::lastErrorChanged, this,
            [this, session] { setLastError(session->lastError()); });
    setLiveText(session->liveText());
    setConnected(session->isConnected());
    setLastError(session->lastError());
}

void RealtimeTranscriber::appendAudio(const QByteArray& pcm)
{
    if (recording_)
        recording_->appendAudio(pcm);
}

void RealtimeTranscriber::finish(FinishCallback done)
{
    RealtimeSession* session = std::exchange(recording_, nullptr);
    if (!session) {
        // Nothing was recorded: there is no text.
        if (done)
            done(TextResult::success(QString()));
        return;
    }
    session->finish(std::move(done));
}

void RealtimeTranscriber::cancel()
{
    if (RealtimeSession* session = std::exchange(recording_, nullptr))
        session->cancel();
}

void RealtimeTranscriber::setLiveText(const QString& text)
{
    changeAndNotify(this, liveText_, text, &RealtimeTranscriber::liveTextChanged);
}

void RealtimeTranscriber::setConnected(bool connected)
{
    changeAndNotify(this, isConnected_, connected, &RealtimeTranscriber::isConnectedChanged);
}

void RealtimeTranscriber::setLastError(const std::optional<QString>& error)
{
    changeAndNotify(this, lastError_, error, &RealtimeTranscriber::lastErrorChanged);
}
