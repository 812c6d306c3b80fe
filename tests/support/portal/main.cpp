// A stand-in for a desktop's portal backend on the session bus: the real
// xdg-desktop-portal front end routes GlobalShortcuts and RemoteDesktop to it
// (see portals/), and tests drive it through org.parlovox.Test.Portal.
#include "GlobalShortcutsBackend.h"
#include "PortalTestControl.h"
#include "platform/linux/portal/PortalTypes.h"
#include "RemoteDesktopBackend.h"
#include "RequestAnswerer.h"
#include "StandInDesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString busName = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                     : QStringLiteral("org.freedesktop.impl.portal.desktop.parlovox_test");
    registerPortalTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "stand_in_portal: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    RequestAnswerer answerer(bus);
    GlobalShortcutsBackend shortcuts(answerer);
    RemoteDesktopBackend remote(answerer);
    StandInDesktop desktop(answerer, {&shortcuts, &remote});
    PortalTestControl control(answerer, shortcuts, remote);
    if (!bus.registerVirtualObject(StandInDesktop::objectPath, &desktop, QDBusConnection::SubPath)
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
