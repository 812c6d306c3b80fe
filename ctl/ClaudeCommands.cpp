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
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The text went nowhere: the answer says why, and the command fails.
        if (reply.errorName() == QLatin1String("org.parlovox.Parlovox.Claude.NotSent"))
            out << reply.errorMessage() << '\n';
        else
            err << "Parlovox did not answer: " << reply.errorMessage() << '\n';
        return 1;
    }
    const QList<QVariant> answer = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || answer.size() != 1 || answer.first().typeId() != QMetaType::QString) {
        err << "Parlovox did not answer: the reply is not a text\n";
        return 1;
    }
    out << answer.first().toString() << '\n';
    return 0;
}

} // namespace ClaudeCommands
