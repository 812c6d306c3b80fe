#include "ctl/WorkspaceCommands.h"

#include "ctl/BusClient.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QString path = QStringLiteral("/org/parlovox/Parlovox/Workspaces");
const QString interface = QStringLiteral("org.parlovox.Parlovox.Workspaces");

// Restore waits for what it starts (see restoreTimeout); the rest answers at once.
constexpr auto callTimeout = 30s;

int failed(const QDBusMessage& reply, QTextStream& err)
{
    err << "parlovox-ctl: " << reply.errorMessage() << Qt::endl;
    return 1;
}

struct Listed {
    QString name;
    int windows = 0;
    int monitors = 0;
    QString createdAt;
};

// The saved workspaces, newest first, as List answers; none after an error reply.
std::optional<QList<Listed>> listed(const BusClient& bus, QTextStream& err)
{
    const QDBusMessage reply = bus.call(path, interface, QStringLiteral("List"), {}, callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        failed(reply, err);
        return std::nullopt;
    }
    QList<Listed> result;
    const QDBusArgument rows = reply.arguments().first().value<QDBusArgument>();
    rows.beginArray();
    while (!rows.atEnd()) {
        Listed row;
        rows.beginStructure();
        rows >> row.name >> row.windows >> row.monitors >> row.createdAt;
        rows.endStructure();
        result.append(row);
    }
    rows.endArray();
    return result;
}

int list(const BusClient& bus, QTextStream& out, QTextStream& err)
{
    const auto rows = listed(bus, err);
    if (!rows)
        return 1;
    for (const Listed& row : *rows)
        out << row.name << '\t' << row.windows << " windows\t" << row.monitors << " monitor(s)\t" << row.createdAt
            << Qt::endl;
    return 0;
}

int simple(const BusClient& bus, const QString& method, const QVariantList& arguments, std::chrono::milliseconds timeout,
           QTextStream& out, QTextStream& err)
{
    const QDBusMessage reply = bus.call(path, interface, method, arguments, timeout);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failed(reply, err);
    if (!reply.arguments().isEmpty() && !reply.arguments().first().toString().isEmpty())
        out << reply.arguments().first().toString() << Qt::endl;
    return 0;
}

int restore(const BusClient& bus, const QString& name, bool force, QTextStream& out, QTextStream& err)
{
    // The newest of that name is restored; an unknown name is refused at once.
    const auto rows = listed(bus, err);
    if (!rows)
        return 1;
    const auto row = std::find_if(rows->begin(), rows->end(), [&](const Listed& r) { return r.name == name; });
    const int windows = row == rows->end() ? 0 : row->windows;
    return simple(bus, QStringLiteral("Restore"), {name, force}, WorkspaceCommands::restoreTimeout(windows, force), out,
                  err);
}

// Said before a save or restore: a desktop whose windows are partly out of reach.
void sayLimitation(const BusClient& bus, QTextStream& err)
{
    const QDBusMessage reply = bus.call(path, interface, QStringLiteral("Limitation"), {}, 5s);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toString().isEmpty())
        err << "parlovox-ctl: " << reply.arguments().value(0).toString() << Qt::endl;
}

} // namespace

int WorkspaceCommands::run(const QStringList& arguments, const BusClient& bus, QTextStream& out, QTextStream& err)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("save") || command == QLatin1String("quick-save") || command == QLatin1String("restore"))
        sayLimitation(bus, err);
    if (command == QLatin1String("list") && rest.isEmpty())
        return list(bus, out, err);
    if (command == QLatin1String("quick-save") && rest.isEmpty())
        return simple(bus, QStringLiteral("QuickSave"), {}, callTimeout, out, err);
    if (command == QLatin1String("save") && rest.size() == 1)
        return simple(bus, QStringLiteral("Save"), {rest.first()}, callTimeout, out, err);
    if (command == QLatin1String("delete") && rest.size() == 1)
        return simple(bus, QStringLiteral("Delete"), {rest.first()}, callTimeout, out, err);
    if (command == QLatin1String("restore") && !rest.isEmpty()) {
        const bool force = rest.contains(QStringLiteral("--force"));
        QStringList names = rest;
        names.removeAll(QStringLiteral("--force"));
        if (names.size() == 1)
            return restore(bus, names.first(), force, out, err);
    }
    err << "usage:\n" << usage;
    return 2;
}
