#pragma once

#include "platform/ShortcutSender.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

class Clock;

// Key presses on a Wayland desktop through the keyboard of the RemoteDesktop
// portal. The first press opens a session, for which the desktop may ask the
// user; it is asked to remember the answer, and the token it gives for that is
// kept by the caller, so later runs start without asking. A missing portal, a
// refusal or no answer holds for the rest of the run: the user is asked once.
class PortalShortcutSender : public QObject, public ShortcutSender {
    Q_OBJECT
public:
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
    static constexpr std::chrono::milliseconds sessionBound{10000};
    // Start may wait for the user in the desktop's dialog.
    static constexpr std::chrono::milliseconds startBound{120000};
    static constexpr int keyTimeoutMs = 5000;

    // Where the desktop's restore token is kept between runs.
    struct TokenStore {
        std::function<QString()> load;
        std::function<void(const QString&)> save;
    };

    PortalShortcutSender(QDBusConnection bus, Clock& clock, TokenStore tokens, QObject* parent = nullptr);
    // Closes the session.
    ~PortalShortcutSender() override;

    void pressShortcut(Qt::KeyboardModifiers modifiers, Qt::Key key, Done done) override;

    // The keysyms of a shortcut: the modifiers to hold, then the key.
    static QList<int> keysyms(Qt::KeyboardModifiers modifiers, Qt::Key key);

private slots:
    void onSessionClosed(const QVariantMap& details);

private:
    enum class State { idle, starting, started, failed };

    void startSession();
    // persist: ask the desktop to remember the answer (with the kept token).
    void selectDevices(bool persist);
    void start();
    void fail(const QString& reason);
    void send(const QList<int>& keys, Done done);
    void sendInTurn(QList<std::pair<int, uint>> events, Done done);

    QDBusConnection bus_;
    Clock& clock_;
    TokenStore tokens_;
    State state_ = State::idle;
    QString session_;
    QString failure_;
    std::vector<std::pair<QList<int>, Done>> waiting_;  // presses made while the session starts
};
