#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class BusClient;
class QTextStream;

// "parlovox-ctl dictation ...": toggle, start, stop and status, for a key bound
// in the desktop's shortcut settings. Prints the dictation state afterwards.
namespace DictationCommands {

inline constexpr const char* usage =
    "  dictation toggle                   start a dictation, or stop the one recording\n"
    "  dictation start                    start a dictation (nothing while one records)\n"
    "  dictation stop                     stop the recording (nothing while idle)\n"
    "  dictation status                   idle, starting, recording or processing\n";

// Every method answers at once; longer means Parlovox is stuck.
inline constexpr std::chrono::seconds callTimeout{5};

// The bus method for what follows "dictation"; none when that is not one command.
std::optional<QString> method(const QStringList& arguments);

// arguments: what follows "dictation". Exit code: 0 done, 1 failed, 2 usage.
int run(const QStringList& arguments, const BusClient& bus, QTextStream& out, QTextStream& err);

} // namespace DictationCommands
