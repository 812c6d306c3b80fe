#pragma once

#include "app/ListenCommand.h"
#include "app/TranscribeCommand.h"

#include <QString>
#include <QStringList>

// What `parlovox` was asked to do by its arguments. Anything it does not know
// is a usage error: a mistyped option must not start the tray application.
class CommandLine {
public:
    enum class Action { startTray, printVersion, transcribe, listen, usageError };

    struct Parsed {
        Action action = Action::startTray;
        TranscribeCommand::Options transcribe;
        ListenCommand::Options listen;
        QString error;  // for usageError: what was wrong
    };

    static constexpr int usageErrorExitCode = 2;

    // arguments[0] is the program itself.
    static Parsed parse(const QStringList& arguments);
    // Every form the program is called in.
    static QString usage();
};
