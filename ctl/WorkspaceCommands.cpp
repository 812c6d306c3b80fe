#include "ctl/WorkspaceCommands.h"

#include "ctl/BusClient.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QTextStream>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString path = QStringLiteral("/org/parlovox/Parlovox/Workspaces");
const QString interface = QStringLiteral("org.parlovox.Parlovox.Workspaces");

// A restore may start applications (each waited for up to 10 s, three tries)
// and type into terminals; the rest answers at once.
constexpr auto restoreTimeout = 180s;
constexpr auto callTimeout = 30s;

int failed(const QDBusMessage& reply, QTextStream& err)
{
    err << "parlovox-ctl: " << reply.errorMessage() << Qt::endl;
    return 1;
}

int list(const BusClient& bus, QTextStream& out, QTextStream& err)
{
    const QDBusMessage reply = bus.call(path, interface, QStringLiteral("List"), {}, callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failed(reply, err);
    const QDBusArgument rows = reply.arguments().first().value<QDBusArgument>();
    rows.beginArray();
    while (!rows.atEnd()) {
        QString name;
        int windows = 0;
        int monitors = 0;
        QString createdAt;
        rows.beginStructure();
        rows >> name >> windows >> monitors >> createdAt;
        rows.endStructure();
        out << name << '\t' << windows << " windows\t" << monitors << " monitor(s)\t" << createdAt << Qt::endl;
    }
    rows.endArray();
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

} // namespace

int WorkspaceCommands::run(const QStringList& arguments, const BusClient& bus, QTextStream& out, QTextStream& err)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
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
            return simple(bus, QStringLiteral("Restore"), {names.first(), force}, restoreTimeout, out, err);
    }
    err << "usage:\n" << usage;
    return 2;
}
