#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <QTextStream>

#include <optional>

// parlovox-ctl's Claude commands: "claude-status" and "claude-send TEXT" ask
// the running application over the session bus and print its dialog text.
namespace ClaudeCommands {

// The exit code, or nothing when arguments[0] is not one of these commands.
// 0: answered; 1: Parlovox is not running or did not answer; 2: bad arguments.
std::optional<int> run(const QStringList& arguments, const QDBusConnection& bus, QTextStream& out, QTextStream& err);

// For the usage text.
QStringList usageLines();

} // namespace ClaudeCommands
