#include "platform/linux/gio/GioApplicationLauncher.h"

// GLib names a struct member "signals", which Qt defines as a macro.
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <functional>
#include <memory>

namespace {

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

DesktopEntry describe(GDesktopAppInfo* info)
{
    DesktopEntry entry;
    entry.id = text(g_app_info_get_id(G_APP_INFO(info)));
    entry.name = text(g_app_info_get_name(G_APP_INFO(info)));
    entry.startupWMClass = text(g_desktop_app_info_get_startup_wm_class(info));
    entry.filePath = text(g_desktop_app_info_get_filename(info));
    return entry;
}

std::optional<DesktopEntry> byId(const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(id.toUtf8().constData()));
    if (!info)
        return std::nullopt;
    return describe(info.get());
}

// The first installed entry for which matches() holds.
std::optional<DesktopEntry> firstEntry(const std::function<bool(GDesktopAppInfo*)>& matches)
{
    GList* all = g_app_info_get_all();
    std::optional<DesktopEntry> found;
    for (GList* item = all; item; item = item->next) {
        auto* info = G_DESKTOP_APP_INFO(item->data);
        if (!found && matches(info))
            found = describe(info);
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

void recordPid(GDesktopAppInfo*, GPid pid, gpointer data)
{
    *static_cast<qint64*>(data) = pid;
}

} // namespace

std::optional<DesktopEntry> GioApplicationLauncher::findById(const QString& desktopId)
{
    return byId(desktopId);
}

std::optional<DesktopEntry> GioApplicationLauncher::findByName(const QString& name)
{
    return firstEntry([&](GDesktopAppInfo* info) { return text(g_app_info_get_name(G_APP_INFO(info))) == name; });
}

std::optional<DesktopEntry> GioApplicationLauncher::findForWindow(const QString& applicationId,
                                                                  const QString& className,
                                                                  const QString& instanceName)
{
    if (!applicationId.isEmpty()) {
        const QString id = applicationId.endsWith(QLatin1String(".desktop")) ? applicationId
                                                                              : applicationId + QLatin1String(".desktop");
        if (auto entry = byId(id))
            return entry;
    }
    const auto sameClass = [&](const QString& value) {
        return !value.isEmpty()
            && (value.compare(className, Qt::CaseInsensitive) == 0
                || value.compare(instanceName, Qt::CaseInsensitive) == 0);
    };
    if (auto entry = firstEntry(
            [&](GDesktopAppInfo* info) { return sameClass(text(g_desktop_app_info_get_startup_wm_class(info))); }))
        return entry;
    for (const QString& name : {instanceName, className}) {
        if (!name.isEmpty()) {
            if (auto entry = byId(name.toLower() + QLatin1String(".desktop")))
                return entry;
        }
    }
    return std::nullopt;
}

std::optional<QString> GioApplicationLauncher::findExecutable(const QString& name)
{
    // A name with a slash would be a path, not a program on PATH.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    char* path = g_find_program_in_path(name.toUtf8().constData());
    if (!path)
        return std::nullopt;
    const QString result = QString::fromUtf8(path);
    g_free(path);
    return result;
}

ApplicationLauncher::Launch GioApplicationLauncher::launchEntry(const QString& desktopId)
{
    Launch launch;
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(desktopId.toUtf8().constData()));
    if (!info) {
        launch.error = QStringLiteral("no desktop entry \"%1\"").arg(desktopId);
        return launch;
    }
    GError* error = nullptr;
    qint64 pid = 0;
    // D-Bus-activatable entries are started by the session bus and report no pid.
    const gboolean ok = g_desktop_app_info_launch_uris_as_manager(
        info.get(), nullptr, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, recordPid, &pid, &error);
    if (!ok) {
        launch.error = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
        g_clear_error(&error);
        return launch;
    }
    launch.started = true;
    launch.pid = pid;
    return launch;
}

ApplicationLauncher::Launch GioApplicationLauncher::launchExecutable(const QString& path)
{
    Launch launch;
    const QByteArray program = path.toLocal8Bit();
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    GError* error = nullptr;
    GPid pid = 0;
    // Without DO_NOT_REAP GLib detaches the child through an intermediate process
    // and still reports the child's own pid.
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid, &error)) {
        launch.error = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
        g_clear_error(&error);
        return launch;
    }
    launch.started = true;
    launch.pid = pid;
    return launch;
}
