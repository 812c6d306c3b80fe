#pragma once

#include "platform/TerminalAutomation.h"
#include "platform/linux/tmux/TmuxTerminalAutomation.h"

#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A tmux server of its own on a socket in a temporary folder (never the
// user's default server); killed when the object goes.
class PrivateTmuxServer {
public:
    PrivateTmuxServer();
    ~PrivateTmuxServer();
    PrivateTmuxServer(const PrivateTmuxServer&) = delete;
    PrivateTmuxServer& operator=(const PrivateTmuxServer&) = delete;

    QString folder() const { return dir_.path(); }
    QString socketPath() const { return dir_.path() + QStringLiteral("/tmux.sock"); }
    QStringList serverArguments() const { return {QStringLiteral("-S"), socketPath()}; }
    // Options for TmuxTerminalAutomation on this server: no terminal window, a wide screen.
    TmuxTerminalAutomation::Options options() const;

    // Runs tmux on this server and waits (bounded); standard output, or nothing on failure.
    std::optional<QString> run(const QStringList& arguments) const;
    void kill() const;

private:
    QTemporaryDir dir_;
};

// Calls an automation operation and waits for its reply (bounded by waitFor).
template <typename Call>
std::optional<TerminalAutomation::Reply> awaitReply(Call call, int timeoutMs = 10000);

#include "tests/support/WaitFor.h"

template <typename Call>
std::optional<TerminalAutomation::Reply> awaitReply(Call call, int timeoutMs)
{
    std::optional<TerminalAutomation::Reply> reply;
    call([&reply](TerminalAutomation::Reply r) { reply = std::move(r); });
    waitFor([&] { return reply.has_value(); }, timeoutMs);
    return reply;
}
