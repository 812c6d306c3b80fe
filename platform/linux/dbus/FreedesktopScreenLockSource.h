#pragma once

#include "platform/ScreenLockSource.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <memory>

class QDBusPendingCallWatcher;

// Screen lock and unlock from the two places Linux desktops announce them:
// this login session's `Lock`/`Unlock` signals and its `LockedHint` property
// (org.freedesktop.login1, system bus), and `ActiveChanged` of
// org.freedesktop.ScreenSaver (session bus). The login session is looked up
// asynchronously with a bounded wait; without logind only the screen saver counts.
class FreedesktopScreenLockSource final : public QObject, public ScreenLockSource {
    Q_OBJECT
public:
    FreedesktopScreenLockSource(QDBusConnection systemBus = QDBusConnection::systemBus(),
                                QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                int lookupTimeoutMs = 5000, QObject* parent = nullptr);
    ~FreedesktopScreenLockSource() override;

    void start(Handler onChange) override;
    void stop() override;

    // The login session's object path once found (for diagnostics and tests).
    QString sessionPath() const { return sessionPath_; }

signals:
    // The login session lookup ended: found, or failed with a reason.
    void sessionLookupFinished(bool found, const QString& error);

private slots:
    void onScreenSaverActiveChanged(bool active);
    void onSessionLock();
    void onSessionUnlock();
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void lookUpSession();
    void connectSession(const QString& path);
    void report(bool locked);

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    int lookupTimeoutMs_;
    Handler handler_;
    std::unique_ptr<QDBusPendingCallWatcher> lookup_;
    QString sessionPath_;
    bool started_ = false;
};
