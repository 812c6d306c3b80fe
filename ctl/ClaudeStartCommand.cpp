#include "ctl/ClaudeStartCommand.h"

#include "platform/PeerCredentials.h"
#include "protocol/DaemonRecords.h"
#include "protocol/LineFramer.h"
#include "protocol/MessageNames.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>


namespace {

constexpr int started = 0;
constexpr int refused = 1;
constexpr int badArguments = 2;
constexpr int noDaemon = 3;
constexpr int noAnswer = 4;

} // namespace

int ClaudeStartCommand::run(const QStringList& arguments, const Options& options, const PeerCredentials& credentials,
                            QTextStream& out, QTextStream& err)
{
    const QString usage = QStringLiteral("usage: parlovox-ctl claude-start --repo DIR [--disable-tools A,B] \"PROMPT\"");
    QString repo, disabledTools, prompt;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if ((argument == QLatin1String("--repo") || argument == QLatin1String("--disable-tools")) && i + 1 < arguments.size())
            (argument == QLatin1String("--repo") ? repo : disabledTools) = arguments[++i];
        else if (argument.startsWith(QLatin1String("--")) || !prompt.isEmpty()) {
            err << usage << Qt::endl;
            return badArguments;
        } else
            prompt = argument;
    }
    if (repo.isEmpty() || prompt.trimmed().isEmpty()) {
        err << usage << Qt::endl;
        return badArguments;
    }

    QMap<QString, QString> parameters{{QStringLiteral("prompt"), prompt},
                                      {QStringLiteral("repoPath"), QFileInfo(repo).absoluteFilePath()}};
    if (!disabledTools.isEmpty())
        parameters.insert(QStringLiteral("disabledTools"), disabledTools);
    const DaemonCommand command = DaemonCommand::make(CommandName::startSession, parameters, QDateTime::currentDateTimeUtc());
    const SocketMessage envelope{MessageType::command, QString::fromUtf8(command.encode())};

    const QDeadlineTimer deadline(options.timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(options.socketPath);
    if (!socket.waitForConnected(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
        err << "The daemon is not running (" << options.socketPath << ": " << socket.errorString() << ")" << Qt::endl;
        return noDaemon;
    }
    if (!credentials.isOwnUser(socket.socketDescriptor())) {
        err << "The process on " << options.socketPath << " belongs to another user; not using it" << Qt::endl;
        return noDaemon;
    }
    socket.write(envelope.line());

    // The reply is the first "command_result" or "error"; greetings, heartbeats
    // and other sessions' updates pass by.
    LineFramer framer(LineFramer::daemonLineLimit);
    while (!deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            if (socket.state() != QLocalSocket::ConnectedState) {
                err << "The daemon closed the connection without an answer" << Qt::endl;
                return noAnswer;
            }
            continue;
        }
        for (const QByteArray& line : framer.append(socket.readAll()).lines) {
            const auto message = SocketMessage::decode(line);
            if (!message)
                continue;
            const QJsonObject payload = QJsonDocument::fromJson(message->payload.toUtf8()).object();
            if (message->type == MessageType::error) {
                err << "The daemon refused: " << payload.value(QLatin1String("error")).toString() << Qt::endl;
                return refused;
            }
            if (message->type != MessageType::commandResult)
                continue;
            if (const auto session = ClaudeSessionInfo::decode(payload)) {
                out << session->id << Qt::endl;
                return started;
            }
        }
    }
    err << "No answer from the daemon within " << options.timeoutMs / 1000.0 << " s" << Qt::endl;
    return noAnswer;
}
