#include "ctl/DictationCommands.h"

#include "ctl/BusClient.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QTextStream>

#include <utility>

namespace {

const QString path = QStringLiteral("/org/parlovox/Parlovox/Dictation");
const QString interface = QStringLiteral("org.parlovox.Parlovox.Dictation");

} // namespace

std::optional<QString> DictationCommands::method(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return std::nullopt;
    static const std::pair<const char*, const char*> commands[] = {
        {"toggle", "Toggle"}, {"start", "Start"}, {"stop", "Stop"}, {"status", "Status"}};
    for (const auto& [command, busMethod] : commands) {
        if (arguments.first() == QLatin1String(command))
            return QString::fromLatin1(busMethod);
    }
    return std::nullopt;
}

int DictationCommands::run(const QStringList& arguments, const BusClient& bus, QTextStream& out, QTextStream& err)
{
    const std::optional<QString> name = method(arguments);
    if (!name) {
        err << "usage:\n" << usage;
        return 2;
    }
    const QDBusMessage reply = bus.call(path, interface, *name, {}, callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError::ErrorType error = QDBusError(reply).type();
        if (error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut)
            err << "parlovox-ctl: Parlovox did not answer within " << callTimeout.count() << " seconds" << Qt::endl;
        else
            err << "parlovox-ctl: " << reply.errorMessage() << Qt::endl;
        return 1;
    }
    const QVariantList answer = reply.arguments();
    if (answer.size() != 1 || answer.first().typeId() != QMetaType::QString) {
        err << "parlovox-ctl: Parlovox did not answer with a dictation state" << Qt::endl;
        return 1;
    }
    out << answer.first().toString() << Qt::endl;
    return 0;
}
