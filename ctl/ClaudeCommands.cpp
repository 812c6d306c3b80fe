#include "ctl/ClaudeCommands.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

const QString kService = QStringLiteral("org.parlovox.Parlovox");
const QString kPath = QStringLiteral("/org/parlovox/Parlovox/Claude");
const QString kInterface = QStringLiteral("org.parlovox.Parlovox.Claude");
constexpr int kReplyTimeoutMs = 10'000;

} // namespace

namespace ClaudeCommands {

QStringList usageLines()
{
    return {QStringLiteral("claude-status          what Claude is doing"),
            QStringLiteral("claude-send \"TEXT\"     send TEXT to the running Claude session")};
}

std::optional<int> run(const QStringList& arguments, const QDBusConnection& bus, QTextStream& out, QTextStream& err)
{
    if (arguments.isEmpty())
        return std::nullopt;
    const QString command = arguments.first();
    QString method;
    QVariantList parameters;
    if (command == QLatin1String("claude-status")) {
        if (arguments.size() != 1) {
            err << "usage: parlovox-ctl claude-status\n";
            return 2;
        }
        method = QStringLiteral("ClaudeStatus");
    } else if (command == QLatin1String("claude-send")) {
        if (arguments.size() != 2 || arguments[1].trimmed().isEmpty()) {
            err << "usage: parlovox-ctl claude-send \"TEXT\"\n";
            return 2;
        }
        method = QStringLiteral("SendClaudeMessage");
        parameters.append(arguments[1]);
    } else {
        return std::nullopt;
    }

    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService).value()) {
        err << "Parlovox is not running.\n";
        return 1;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(parameters);
    const QDBusReply<QString> reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
    // The text went nowhere: the answer says why, and the command fails.
    if (reply.error().name() == QLatin1String("org.parlovox.Parlovox.Claude.NotSent")) {
        out << reply.error().message() << '\n';
        return 1;
    }
    if (!reply.isValid()) {
        err << "Parlovox did not answer: " << reply.error().message() << '\n';
        return 1;
    }
    out << reply.value() << '\n';
    return 0;
}

} // namespace ClaudeCommands
