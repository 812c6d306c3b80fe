#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcApp, "parlovox.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "parlovox.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSystem, "parlovox.system", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDictation, "parlovox.dictation", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRealtime, "parlovox.realtime", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWakeWord, "parlovox.wakeword", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWorkspaces, "parlovox.workspaces", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClaude, "parlovox.claude", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDaemon, "parlovox.daemon", QtInfoMsg)

namespace Log {

void install() { qSetMessagePattern(QStringLiteral("%{message}")); }

} // namespace Log
