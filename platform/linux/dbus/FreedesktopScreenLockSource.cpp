#include "platform/linux/dbus/FreedesktopScreenLockSource.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

#include <unistd.h>

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

FreedesktopScreenLockSource::FreedesktopScreenLockSource(QDBusConnection systemBus, QDBusConnection sessionBus,
                                                         int lookupTimeoutMs, QObject* parent)
    : QObject(parent)
    , systemBus_(std::move(systemBus))
    , sessionBus_(std::move(sessionBus))
    , lookupTimeoutMs_(lookupTimeoutMs)
{
}

FreedesktopScreenLockSource::~FreedesktopScreenLockSource() { stop(); }

void FreedesktopScreenLockSource::start(Handler onChange)
{
    handler_ = std::move(onChange);
    if (started_)
        return;
    started_ = true;
    if (sessionBus_.isConnected()) {
        // Any sender, any path: desktops export the interface under several paths.
        sessionBus_.connect(QString(), QString(), kScreenSaver, QStringLiteral("ActiveChanged"), this,
                            SLOT(onScreenSaverActiveChanged(bool)));
    }
    if (!sessionPath_.isEmpty())
        connectSession(sessionPath_);
    else if (systemBus_.isConnected())
        lookUpSession();
}

void FreedesktopScreenLockSource::stop()
{
    handler_ = nullptr;
    if (!started_)
        return;
    started_ = false;
    lookup_.reset();
    sessionBus_.disconnect(QString(), QString(), kScreenSaver, QStringLiteral("ActiveChanged"), this,
                           SLOT(onScreenSaverActiveChanged(bool)));
    if (!sessionPath_.isEmpty()) {
        systemBus_.disconnect(kLogin1, sessionPath_, kLogin1Session, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
        systemBus_.disconnect(kLogin1, sessionPath_, kLogin1Session, QStringLiteral("Unlock"), this,
                              SLOT(onSessionUnlock()));
        systemBus_.disconnect(kLogin1, sessionPath_, kProperties, QStringLiteral("PropertiesChanged"), this,
                              SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    }
}

void FreedesktopScreenLockSource::lookUpSession()
{
    // This process's session: the one named by XDG_SESSION_ID, else the one it runs in.
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       sessionId.isEmpty() ? QStringLiteral("GetSessionByPID")
                                                                           : QStringLiteral("GetSession"));
    if (sessionId.isEmpty())
        call << uint(::getpid());
    else
        call << sessionId;
    lookup_ = std::make_unique<QDBusPendingCallWatcher>(systemBus_.asyncCall(call, lookupTimeoutMs_));
    connect(lookup_.get(), &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        lookup_.release()->deleteLater();
        if (reply.isError()) {
            const QString error = reply.error().name() + QStringLiteral(": ") + reply.error().message();
            qWarning().noquote() << "Screen lock: no login session, only the screen saver is watched:" << error;
            emit sessionLookupFinished(false, error);
            return;
        }
        sessionPath_ = reply.value().path();
        if (started_)
            connectSession(sessionPath_);
        emit sessionLookupFinished(true, QString());
    });
}

void FreedesktopScreenLockSource::connectSession(const QString& path)
{
    systemBus_.connect(kLogin1, path, kLogin1Session, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
    systemBus_.connect(kLogin1, path, kLogin1Session, QStringLiteral("Unlock"), this, SLOT(onSessionUnlock()));
    systemBus_.connect(kLogin1, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                       SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void FreedesktopScreenLockSource::onScreenSaverActiveChanged(bool active) { report(active); }

void FreedesktopScreenLockSource::onSessionLock() { report(true); }

void FreedesktopScreenLockSource::onSessionUnlock() { report(false); }

void FreedesktopScreenLockSource::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                             const QStringList&)
{
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (interface == kLogin1Session && hint != changed.constEnd())
        report(hint->toBool());
}

void FreedesktopScreenLockSource::report(bool locked)
{
    if (handler_) {
        auto handler = handler_;  // the handler may stop this source
        handler(locked);
    }
}
