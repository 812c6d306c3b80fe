#include "platform/linux/portal/PortalGlobalHotkeySource.h"

#include "platform/Log.h"
#include "platform/linux/portal/PortalRequest.h"
#include "platform/linux/portal/PortalTypes.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTimer>

namespace {

const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

} // namespace

PortalGlobalHotkeySource::PortalGlobalHotkeySource(QDBusConnection bus, Clock& clock, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , clock_(clock)
{
    registerPortalTypes();
}

PortalGlobalHotkeySource::~PortalGlobalHotkeySource()
{
    if (!session_.isEmpty())
        bus_.asyncCall(QDBusMessage::createMethodCall(PortalRequest::service, session_, sessionInterface, QStringLiteral("Close")));
}

void PortalGlobalHotkeySource::probe() const
{
    if (unavailable_)
        return;
    if (!bus_.isConnected()) {
        unavailable_ = QStringLiteral("no session bus");
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(PortalRequest::service, PortalRequest::objectPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({interfaceName, QStringLiteral("version")});
    // Bounded: the portal is started on demand and may hang.
    const QDBusReply<QDBusVariant> reply = bus_.call(get, QDBus::Block, probeTimeoutMs);
    if (!reply.isValid()) {
        unavailable_ = QStringLiteral("the desktop portal offers no global shortcuts (%1: %2)")
                           .arg(interfaceName, reply.error().message());
        return;
    }
    qCInfo(lcSystem).noquote() << QStringLiteral("⌨️ Global shortcuts portal, version %1").arg(reply.value().variant().toUInt());
    unavailable_ = QString();
}

bool PortalGlobalHotkeySource::isAvailable() const
{
    probe();
    return unavailable_->isEmpty();
}

QString PortalGlobalHotkeySource::unavailableReason() const
{
    probe();
    return *unavailable_;
}

void PortalGlobalHotkeySource::setPressHandler(PressHandler onPress) { onPress_ = std::move(onPress); }

void PortalGlobalHotkeySource::setDecisionHandler(DecisionHandler onDecision) { onDecision_ = std::move(onDecision); }

QString PortalGlobalHotkeySource::trigger(const HotkeyCombination& combination)
{
    QStringList parts;
    if (combination.modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (combination.modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (combination.modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (combination.modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    // Letters and digits: the keysym name is the character itself, letters in lower case.
    parts << QString(QChar(static_cast<char16_t>(combination.key))).toLower();
    return parts.join(QLatin1Char('+'));
}

bool PortalGlobalHotkeySource::registerHotkey(int identifier, const HotkeyCombination& combination, QString* error)
{
    if (!isAvailable()) {
        if (error)
            *error = *unavailable_;
        return false;
    }
    if (binding_ || !session_.isEmpty()) {
        // A session binds once; later shortcuts would need a second session.
        if (error)
            *error = QStringLiteral("the shortcuts of this session are already bound");
        return false;
    }
    const bool first = asked_.isEmpty();
    asked_.insert(identifier, {combination, false});
    // Everything asked for in this turn goes into one request.
    if (first)
        QTimer::singleShot(0, this, &PortalGlobalHotkeySource::bindAsked);
    return true;
}

void PortalGlobalHotkeySource::unregisterHotkey(int identifier) { asked_.remove(identifier); }

void PortalGlobalHotkeySource::bindAsked()
{
    if (asked_.isEmpty() || binding_)
        return;
    binding_ = true;
    QVariantMap options{{QStringLiteral("session_handle_token"), PortalRequest::newToken()}};
    PortalRequest::send(bus_, clock_, sessionBound, interfaceName, QStringLiteral("CreateSession"), {}, options,
                        [this](uint response, const QVariantMap& results, const QString& error) {
                            if (response != 0 || !error.isEmpty()) {
                                decideAll({}, error.isEmpty() ? QStringLiteral("the desktop refused a shortcuts session (response %1)").arg(response)
                                                              : error);
                                return;
                            }
                            session_ = results.value(QStringLiteral("session_handle")).toString();
                            if (session_.isEmpty())
                                session_ = results.value(QStringLiteral("session_handle")).value<QDBusObjectPath>().path();
                            bus_.connect(PortalRequest::service, PortalRequest::objectPath, interfaceName,
                                         QStringLiteral("Activated"), this,
                                         SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
                            bind();
                        });
}

void PortalGlobalHotkeySource::bind()
{
    QList<PortalShortcut> shortcuts;
    for (auto it = asked_.cbegin(); it != asked_.cend(); ++it) {
        const HotkeyCombination& combination = it->combination;
        shortcuts.append({combination.name,
                          {{QStringLiteral("description"), combination.description},
                           {QStringLiteral("preferred_trigger"), trigger(combination)}}});
    }
    PortalRequest::send(bus_, clock_, bindBound, interfaceName, QStringLiteral("BindShortcuts"),
                        {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {},
                        [this](uint response, const QVariantMap& results, const QString& error) {
                            if (!error.isEmpty()) {
                                decideAll({}, error);
                                return;
                            }
                            if (response != 0) {
                                decideAll({}, response == 1 ? QStringLiteral("the shortcuts were refused in the desktop's dialog")
                                                            : QStringLiteral("the desktop did not bind the shortcuts"));
                                return;
                            }
                            QList<PortalShortcut> bound;
                            results.value(QStringLiteral("shortcuts")).value<QDBusArgument>() >> bound;
                            QStringList ids;
                            for (const PortalShortcut& shortcut : bound)
                                ids << shortcut.id;
                            decideAll(ids, QStringLiteral("the desktop left it out"));
                        });
}

void PortalGlobalHotkeySource::decideAll(const QStringList& bound, const QString& reason)
{
    binding_ = false;
    // Copies: the handler may unregister.
    const QMap<int, Asked> asked = asked_;
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        if (it->decided)
            continue;
        asked_[it.key()].decided = true;
        const bool ok = bound.contains(it->combination.name);
        if (!ok)
            asked_.remove(it.key());
        if (onDecision_)
            onDecision_(it.key(), ok, ok ? QString() : reason);
    }
}

void PortalGlobalHotkeySource::onActivated(const QDBusObjectPath& session, const QString& shortcutId, qulonglong,
                                           const QVariantMap&)
{
    if (session.path() != session_)
        return;
    for (auto it = asked_.cbegin(); it != asked_.cend(); ++it) {
        if (it->decided && it->combination.name == shortcutId && onPress_) {
            onPress_(it.key());
            return;
        }
    }
}
