// A stand-in for a desktop's portal backend on the session bus: the real
// xdg-desktop-portal front end routes GlobalShortcuts to it (see portals/), and
// tests drive it through org.parlovox.Test.Portal.
#include "GlobalShortcutsBackend.h"
#include "PortalShortcut.h"
#include "PortalTestControl.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString busName = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                     : QStringLiteral("org.freedesktop.impl.portal.desktop.parlovox_test");
    registerPortalShortcutTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "stand_in_portal: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    GlobalShortcutsBackend backend(bus);
    PortalTestControl control(backend);
    if (!bus.registerVirtualObject(GlobalShortcutsBackend::objectPath, &backend, QDBusConnection::SubPath)
        || !bus.registerObject(PortalTestControl::objectPath, &control, QDBusConnection::ExportAllSlots)) {
        std::fprintf(stderr, "stand_in_portal: could not export its objects\n");
        return 1;
    }
    // Owned last: whoever sees the name may call at once.
    if (!bus.registerService(busName)) {
        std::fprintf(stderr, "stand_in_portal: could not own %s: %s\n", qPrintable(busName),
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}
