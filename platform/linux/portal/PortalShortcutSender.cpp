#include "platform/linux/portal/PortalShortcutSender.h"

#include "platform/Log.h"
#include "platform/linux/portal/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>


namespace {

const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
constexpr uint keyboardDevice = 1;
// Kept until the user revokes it.
constexpr uint persistUntilRevoked = 2;
// X keysyms (the portal's keysyms are X's).
constexpr int controlKeysym = 0xffe3;
constexpr int shiftKeysym = 0xffe1;
constexpr int altKeysym = 0xffe9;
constexpr int superKeysym = 0xffeb;

QString responseReason(uint response)
{
    return response == 1 ? QStringLiteral("the desktop refused keyboard access")
                         : QStringLiteral("the desktop did not start a keyboard session");
}

} // namespace

PortalShortcutSender::PortalShortcutSender(QDBusConnection bus, Clock& clock, TokenStore tokens, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , clock_(clock)
    , tokens_(std::move(tokens))
{
}

PortalShortcutSender::~PortalShortcutSender()
{
    if (!session_.isEmpty())
        bus_.asyncCall(QDBusMessage::createMethodCall(PortalRequest::service, session_, sessionInterface, QStringLiteral("Close")));
}

QList<int> PortalShortcutSender::keysyms(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    QList<int> keys;
    if (modifiers & Qt::ControlModifier)
        keys << controlKeysym;
    if (modifiers & Qt::ShiftModifier)
        keys << shiftKeysym;
    if (modifiers & Qt::AltModifier)
        keys << altKeysym;
    if (modifiers & Qt::MetaModifier)
        keys << superKeysym;
    // Letters by their lower-case keysym; digits are their own.
    keys << ((key >= Qt::Key_A && key <= Qt::Key_Z) ? int('a' + (key - Qt::Key_A)) : int(key));
    return keys;
}

void PortalShortcutSender::pressShortcut(Qt::KeyboardModifiers modifiers, Qt::Key key, Done done)
{
    const QList<int> keys = keysyms(modifiers, key);
    switch (state_) {
    case State::started:
        send(keys, std::move(done));
        return;
    case State::failed:
        done(false, failure_);
        return;
    case State::starting:
        waiting_.emplace_back(keys, std::move(done));
        return;
    case State::idle:
        waiting_.emplace_back(keys, std::move(done));
        startSession();
        return;
    }
}

void PortalShortcutSender::startSession()
{
    state_ = State::starting;
    qCInfo(lcSystem).noquote() << QStringLiteral("⌨️ Asking the desktop for keyboard access (remote desktop portal)");
    const QVariantMap options{{QStringLiteral("session_handle_token"), PortalRequest::newToken()}};
    PortalRequest::send(bus_, clock_, sessionBound, interfaceName, QStringLiteral("CreateSession"), {}, options,
                        [this](uint response, const QVariantMap& results, const QString& error) {
                            if (!error.isEmpty() || response != 0) {
                                fail(error.isEmpty() ? responseReason(response) : error);
                                return;
                            }
                            session_ = results.value(QStringLiteral("session_handle")).toString();
                            if (session_.isEmpty())
                                session_ = results.value(QStringLiteral("session_handle")).value<QDBusObjectPath>().path();
                            if (session_.isEmpty()) {
                                fail(QStringLiteral("the desktop gave no session"));
                                return;
                            }
                            bus_.connect(PortalRequest::service, session_, sessionInterface, QStringLiteral("Closed"), this,
                                         SLOT(onSessionClosed(QVariantMap)));
                            selectDevices(true);
                        });
}

void PortalShortcutSender::selectDevices(bool persist)
{
    QVariantMap options{{QStringLiteral("types"), keyboardDevice}};
    if (persist) {
        options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        const QString token = tokens_.load ? tokens_.load() : QString();
        if (!token.isEmpty())
            options.insert(QStringLiteral("restore_token"), token);
    }
    PortalRequest::send(bus_, clock_, sessionBound, interfaceName, QStringLiteral("SelectDevices"),
                        {QVariant::fromValue(QDBusObjectPath(session_))}, options,
                        [this, persist](uint response, const QVariantMap&, const QString& error) {
                            // Some desktops refuse to remember keyboard access ("cannot persist").
                            if (persist && error.contains(QStringLiteral("persist"), Qt::CaseInsensitive)) {
                                qCInfo(lcSystem).noquote() << QStringLiteral("⌨️ The desktop does not remember keyboard access: ") + error;
                                selectDevices(false);
                                return;
                            }
                            if (!error.isEmpty() || response != 0) {
                                fail(error.isEmpty() ? responseReason(response) : error);
                                return;
                            }
                            start();
                        });
}

void PortalShortcutSender::start()
{
    PortalRequest::send(bus_, clock_, startBound, interfaceName, QStringLiteral("Start"),
                        {QVariant::fromValue(QDBusObjectPath(session_)), QString()}, {},
                        [this](uint response, const QVariantMap& results, const QString& error) {
                            if (!error.isEmpty() || response != 0) {
                                fail(error.isEmpty() ? responseReason(response) : error);
                                return;
                            }
                            if (!(results.value(QStringLiteral("devices")).toUInt() & keyboardDevice)) {
                                fail(QStringLiteral("the desktop gave no keyboard"));
                                return;
                            }
                            // A token is good for one restore: each start gives the next one.
                            const QString token = results.value(QStringLiteral("restore_token")).toString();
                            if (!token.isEmpty() && tokens_.save)
                                tokens_.save(token);
                            qCInfo(lcSystem).noquote() << QStringLiteral("⌨️ Keyboard access granted by the desktop");
                            state_ = State::started;
                            for (auto& [keys, done] : std::exchange(waiting_, {}))
                                send(keys, std::move(done));
                        });
}

void PortalShortcutSender::fail(const QString& reason)
{
    qCWarning(lcSystem).noquote() << QStringLiteral("❌ No keyboard through the remote desktop portal: ") + reason;
    if (!session_.isEmpty())
        bus_.asyncCall(QDBusMessage::createMethodCall(PortalRequest::service, session_, sessionInterface, QStringLiteral("Close")));
    session_.clear();
    state_ = State::failed;
    failure_ = reason;
    for (auto& [keys, done] : std::exchange(waiting_, {}))
        done(false, reason);
}

void PortalShortcutSender::onSessionClosed(const QVariantMap&)
{
    // The desktop ended the session (the user revoked it): the next press asks again.
    qCInfo(lcSystem).noquote() << QStringLiteral("⌨️ The desktop closed the keyboard session");
    bus_.disconnect(PortalRequest::service, session_, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(onSessionClosed(QVariantMap)));
    session_.clear();
    if (state_ == State::started)
        state_ = State::idle;
}

void PortalShortcutSender::send(const QList<int>& keys, Done done)
{
    // Every press, then the releases in reverse.
    QList<std::pair<int, uint>> events;
    for (const int key : keys)
        events.append({key, 1u});
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        events.append({*key, 0u});
    sendInTurn(events, std::move(done));
}

void PortalShortcutSender::sendInTurn(QList<std::pair<int, uint>> events, Done done)
{
    if (events.isEmpty()) {
        done(true, QString());
        return;
    }
    const auto [keysym, state] = events.takeFirst();
    QDBusMessage call = QDBusMessage::createMethodCall(PortalRequest::service, PortalRequest::objectPath, interfaceName,
                                                       QStringLiteral("NotifyKeyboardKeysym"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap(), keysym, state});
    // One at a time: the front end handles calls on several threads, so calls
    // sent together may reach the desktop in another order.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, keyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, events = std::move(events), done = std::move(done)](QDBusPendingCallWatcher* call) mutable {
                call->deleteLater();
                if (call->isError()) {
                    done(false, call->error().message());
                    return;
                }
                sendInTurn(std::move(events), std::move(done));
            });
}
