#include "platform/linux/x11/X11WindowSystem.h"

#include "platform/linux/x11/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// EWMH: the request comes from a pager-like tool acting for the user, which
// managers honour without the focus-stealing checks applied to applications.
constexpr long sourcePager = 2;
constexpr long northWestGravity = NorthWestGravity;
constexpr long moveResizeX = 1L << 8;
constexpr long moveResizeY = 1L << 9;
constexpr long moveResizeWidth = 1L << 10;
constexpr long moveResizeHeight = 1L << 11;

// Reads up to `length` items of a property and hands them to `use(type, format, count, data)`;
// `use` is not called when the window or the property is missing. The caller traps errors.
template <typename Use>
void readProperty(Display* display, Window window, Atom property, long length, Atom requested, Use&& use)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, length, False, requested, &type, &format, &count, &after,
                           &data)
            == Success
        && data) {
        use(type, format, count, data);
        XFree(data);
    }
}

// The 32-bit items of a property of the requested type, which Xlib hands over as longs.
QList<unsigned long> longItems(Display* display, Window window, Atom property, long length, Atom requested)
{
    QList<unsigned long> result;
    readProperty(display, window, property, length, requested,
                 [&](Atom type, int format, unsigned long count, const unsigned char* data) {
                     if (type != requested || format != 32)
                         return;
                     const auto* items = reinterpret_cast<const unsigned long*>(data);
                     for (unsigned long i = 0; i < count; ++i)
                         result.append(items[i]);
                 });
    return result;
}

} // namespace

X11WindowSystem::X11WindowSystem(Display* display)
    : display_(display)
    , root_(DefaultRootWindow(display))
{
}

unsigned long X11WindowSystem::atom(const char* name)
{
    const QByteArray key(name);
    auto it = atoms_.constFind(key);
    if (it != atoms_.constEnd())
        return it.value();
    const Atom value = XInternAtom(display_, name, False);
    atoms_.insert(key, value);
    return value;
}

QList<quint64> X11WindowSystem::windowList(unsigned long window, const char* property)
{
    QList<quint64> result;
    XErrorTrap trap(display_);
    for (unsigned long id : longItems(display_, window, atom(property), 1 << 16, XA_WINDOW))
        result.append(id);
    return result;
}

std::optional<quint64> X11WindowSystem::cardinal(unsigned long window, const char* property)
{
    std::optional<quint64> result;
    XErrorTrap trap(display_);
    readProperty(display_, window, atom(property), 1, AnyPropertyType,
                 [&](Atom type, int format, unsigned long count, const unsigned char* data) {
                     // Format 32 items arrive as longs; CARDINAL values are unsigned 32-bit.
                     if (format == 32 && count == 1 && (type == XA_CARDINAL || type == XA_WINDOW))
                         result = *reinterpret_cast<const unsigned long*>(data) & 0xFFFFFFFFul;
                 });
    return result;
}

QList<quint64> X11WindowSystem::cardinals(unsigned long window, const char* property)
{
    QList<quint64> result;
    XErrorTrap trap(display_);
    for (unsigned long value : longItems(display_, window, atom(property), 64, XA_CARDINAL))
        result.append(value & 0xFFFFFFFFul);
    return result;
}

QList<unsigned long> X11WindowSystem::atomList(unsigned long window, const char* property)
{
    XErrorTrap trap(display_);
    return longItems(display_, window, atom(property), 1024, XA_ATOM);
}

QString X11WindowSystem::utf8Property(unsigned long window, const char* property)
{
    QString result;
    XErrorTrap trap(display_);
    readProperty(display_, window, atom(property), 1 << 16, atom("UTF8_STRING"),
                 [&](Atom, int format, unsigned long count, const unsigned char* data) {
                     if (format == 8)
                         result = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
                 });
    return result;
}

QString X11WindowSystem::textProperty(unsigned long window, unsigned long property)
{
    QString result;
    XErrorTrap trap(display_);
    XTextProperty text{};
    if (!XGetTextProperty(display_, window, &text, property) || !text.value)
        return result;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
        if (count > 0)
            result = QString::fromUtf8(list[0]);
        XFreeStringList(list);
    } else {
        result = QString::fromLatin1(reinterpret_cast<const char*>(text.value), static_cast<qsizetype>(text.nitems));
    }
    XFree(text.value);
    return result;
}

bool X11WindowSystem::hasWindowManager()
{
    const auto check = cardinal(root_, "_NET_SUPPORTING_WM_CHECK");
    if (!check)
        return false;
    // A stale property of a manager that has gone points to a window that no longer exists.
    const auto self = cardinal(*check, "_NET_SUPPORTING_WM_CHECK");
    return self && *self == *check;
}

bool X11WindowSystem::isNormal(unsigned long window)
{
    const QList<unsigned long> types = atomList(window, "_NET_WM_WINDOW_TYPE");
    if (types.isEmpty()) {
        // ICCCM: without a type, a window transient for another is a dialog.
        Window owner = 0;
        XErrorTrap trap(display_);
        return !XGetTransientForHint(display_, window, &owner);
    }
    return types.contains(atom("_NET_WM_WINDOW_TYPE_NORMAL"));
}

std::optional<SystemWindow> X11WindowSystem::read(unsigned long window)
{
    XErrorTrap trap(display_);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child))
        return std::nullopt;
    if (!trap.sync().isEmpty())
        return std::nullopt;

    SystemWindow result;
    result.id = window;
    result.frame = QRect(x, y, attributes.width, attributes.height);
    result.isViewable = attributes.map_state == IsViewable;
    if (const auto pid = cardinal(window, "_NET_WM_PID"))
        result.pid = static_cast<qint64>(*pid);
    if (const auto desktop = cardinal(window, "_NET_WM_DESKTOP"))
        result.desktop = static_cast<qint64>(*desktop);

    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint)) {
        result.instanceName = QString::fromLocal8Bit(hint.res_name);
        result.className = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    result.applicationId = utf8Property(window, "_GTK_APPLICATION_ID");
    if (result.applicationId.isEmpty())
        result.applicationId = utf8Property(window, "_KDE_NET_WM_DESKTOP_FILE");
    result.title = utf8Property(window, "_NET_WM_NAME");
    if (result.title.isEmpty())
        result.title = textProperty(window, XA_WM_NAME);
    return result;
}

QList<SystemWindow> X11WindowSystem::managedWindows()
{
    QList<SystemWindow> result;
    for (quint64 id : windowList(root_, "_NET_CLIENT_LIST")) {
        if (!isNormal(id))
            continue;
        if (auto w = read(id))
            result.append(*w);
    }
    return result;
}

std::optional<SystemWindow> X11WindowSystem::window(quint64 id)
{
    if (!windowList(root_, "_NET_CLIENT_LIST").contains(id))
        return std::nullopt;
    return read(id);
}

QList<quint64> X11WindowSystem::stackingOrder()
{
    return windowList(root_, "_NET_CLIENT_LIST_STACKING");
}

std::optional<qint64> X11WindowSystem::currentDesktop()
{
    const auto desktop = cardinal(root_, "_NET_CURRENT_DESKTOP");
    if (!desktop)
        return std::nullopt;
    return static_cast<qint64>(*desktop);
}

QStringList X11WindowSystem::propertyNames(quint64 id)
{
    QStringList names;
    XErrorTrap trap(display_);
    int count = 0;
    Atom* atoms = XListProperties(display_, id, &count);
    if (!atoms)
        return names;
    for (int i = 0; i < count; ++i) {
        char* name = XGetAtomName(display_, atoms[i]);
        if (name) {
            names.append(QString::fromLatin1(name));
            XFree(name);
        }
    }
    XFree(atoms);
    names.sort();
    return names;
}

bool X11WindowSystem::exists(unsigned long window, QString* error)
{
    XErrorTrap trap(display_);
    XWindowAttributes attributes{};
    const bool ok = XGetWindowAttributes(display_, window, &attributes);
    const QString failure = trap.sync();
    if (ok && failure.isEmpty())
        return true;
    if (error)
        *error = failure.isEmpty() ? QStringLiteral("window no longer exists") : failure;
    return false;
}

bool X11WindowSystem::sendToManager(unsigned long window, const char* message, const long (&data)[5], QString* error)
{
    if (!exists(window, error))
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(message);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XErrorTrap trap(display_);
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    const QString failure = trap.sync();
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool X11WindowSystem::setPosition(quint64 id, const QPoint& clientTopLeft, QString* error)
{
    // North-west gravity places the outer frame; the decorations' extents give
    // the client's offset inside it. (Managers differ on static gravity: openbox
    // puts the client one border width off.)
    long left = 0, top = 0;
    const QList<quint64> extents = cardinals(id, "_NET_FRAME_EXTENTS");
    if (extents.size() == 4) {
        left = static_cast<long>(extents.at(0));
        top = static_cast<long>(extents.at(2));
    }
    const long data[5] = {northWestGravity | moveResizeX | moveResizeY | (sourcePager << 12),
                          clientTopLeft.x() - left, clientTopLeft.y() - top, 0, 0};
    return sendToManager(id, "_NET_MOVERESIZE_WINDOW", data, error);
}

bool X11WindowSystem::setSize(quint64 id, const QSize& clientSize, QString* error)
{
    if (clientSize.width() <= 0 || clientSize.height() <= 0) {
        if (error)
            *error = QStringLiteral("size %1×%2 is empty").arg(clientSize.width()).arg(clientSize.height());
        return false;
    }
    const long data[5] = {northWestGravity | moveResizeWidth | moveResizeHeight | (sourcePager << 12), 0, 0,
                          clientSize.width(), clientSize.height()};
    return sendToManager(id, "_NET_MOVERESIZE_WINDOW", data, error);
}

bool X11WindowSystem::moveToDesktop(quint64 id, qint64 desktop, QString* error)
{
    const long data[5] = {static_cast<long>(desktop), sourcePager, 0, 0, 0};
    return sendToManager(id, "_NET_WM_DESKTOP", data, error);
}

bool X11WindowSystem::activate(quint64 id, QString* error)
{
    const long data[5] = {sourcePager, CurrentTime, 0, 0, 0};
    return sendToManager(id, "_NET_ACTIVE_WINDOW", data, error);
}

std::optional<quint64> X11WindowSystem::activeWindow()
{
    const auto active = cardinal(root_, "_NET_ACTIVE_WINDOW");
    if (!active || *active == 0)
        return std::nullopt;
    return *active;
}
