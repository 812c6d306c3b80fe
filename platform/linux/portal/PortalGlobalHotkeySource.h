#pragma once

#include "platform/GlobalHotkeySource.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <optional>

class Clock;

// Global shortcuts on a Wayland desktop through the GlobalShortcuts portal: the
// desktop binds them (often after asking the user), so registerHotkey only asks
// and the decision comes later through the decision handler. One session holds
// every shortcut asked for in one turn of the event loop; it is closed on
// destruction.
class PortalGlobalHotkeySource : public QObject, public GlobalHotkeySource {
    Q_OBJECT
public:
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    // Creating the session is quick; binding may wait for the user in a dialog.
    static constexpr std::chrono::milliseconds sessionBound{10000};
    static constexpr std::chrono::milliseconds bindBound{120000};
    static constexpr int probeTimeoutMs = 5000;

    PortalGlobalHotkeySource(QDBusConnection bus, Clock& clock, QObject* parent = nullptr);
    ~PortalGlobalHotkeySource() override;

    bool isAvailable() const override;
    QString unavailableReason() const override;
    void setPressHandler(PressHandler onPress) override;
    bool registerHotkey(int identifier, const HotkeyCombination& combination, QString* error) override;
    void unregisterHotkey(int identifier) override;
    bool decidesLater() const override { return true; }
    void setDecisionHandler(DecisionHandler onDecision) override;

    // "LOGO+SHIFT+b": the trigger as the shortcuts specification writes it.
    static QString trigger(const HotkeyCombination& combination);

private slots:
    void onActivated(const QDBusObjectPath& session, const QString& shortcutId, qulonglong timestamp,
                     const QVariantMap& options);

private:
    void probe() const;
    void bindAsked();
    void bind();
    void decideAll(const QStringList& bound, const QString& reason);

    struct Asked {
        HotkeyCombination combination;
        bool decided = false;
    };

    QDBusConnection bus_;
    Clock& clock_;
    mutable std::optional<QString> unavailable_;  // empty: the portal is there
    PressHandler onPress_;
    DecisionHandler onDecision_;
    QMap<int, Asked> asked_;
    QString session_;
    bool binding_ = false;
};
