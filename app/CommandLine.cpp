#include "app/CommandLine.h"

CommandLine::Parsed CommandLine::parse(const QStringList& arguments)
{
    Parsed parsed;
    if (arguments.contains(QStringLiteral("--version"))) {
        parsed.action = Action::printVersion;
        return parsed;
    }
    QString error;
    if (const auto listen = ListenCommand::parse(arguments, &error)) {
        parsed.action = error.isEmpty() ? Action::listen : Action::usageError;
        parsed.listen = *listen;
        parsed.error = error;
        return parsed;
    }
    if (const auto transcribe = TranscribeCommand::parse(arguments, &error)) {
        parsed.action = error.isEmpty() ? Action::transcribe : Action::usageError;
        parsed.transcribe = *transcribe;
        parsed.error = error;
        return parsed;
    }
    if (arguments.size() > 1) {
        parsed.action = Action::usageError;
        parsed.error = QStringLiteral("unknown option: %1").arg(arguments.at(1));
    }
    return parsed;
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "usage: parlovox                    start the tray application\n"
        "       parlovox --version\n"
        "       parlovox --transcribe FILE.wav [--fast]\n"
        "       parlovox --listen FILE.wav [--wake-word PHRASE] [--locale ID]");
}
