#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

class PeerCredentials;

// `parlovox-ctl claude-start --repo DIR [--disable-tools A,B] "PROMPT"`: asks the
// daemon to start a headless Claude Code session, straight over its socket.
// Prints the new session's id; exit codes: 0 started, 1 refused by the daemon,
// 2 bad arguments, 3 no daemon (or not ours) on the socket, 4 no answer in time.
class ClaudeStartCommand {
public:
    struct Options {
        QString socketPath;     // the daemon socket
        int timeoutMs = 10000;  // the whole exchange
    };

    // arguments: what follows "claude-start".
    static int run(const QStringList& arguments, const Options& options, const PeerCredentials& credentials,
                   QTextStream& out, QTextStream& err);
};
