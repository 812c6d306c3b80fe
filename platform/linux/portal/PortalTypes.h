#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One entry of the portal's a(sa{sv}) shortcut lists: an id and its properties
// ("description", "preferred_trigger", "trigger_description").
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

// One NotifyKeyboardKeysym call of a remote desktop session: (iu).
struct KeysymEvent {
    int keysym = 0;
    uint state = 0;  // 1 pressed, 0 released
};
using KeysymEvents = QList<KeysymEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);
QDBusArgument& operator<<(QDBusArgument& argument, const KeysymEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, KeysymEvent& event);

void registerPortalTypes();

Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcuts)
Q_DECLARE_METATYPE(KeysymEvent)
Q_DECLARE_METATYPE(KeysymEvents)
