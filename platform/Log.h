#pragma once

#include <QLoggingCategory>

// One category per feature, all under "parlovox.": info and above are on, so
// QT_LOGGING_RULES="parlovox.*.debug=true" adds the poll-by-poll lines and
// QT_LOGGING_RULES="parlovox.wakeword.info=false" quiets one feature.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcSystem)
Q_DECLARE_LOGGING_CATEGORY(lcDictation)
Q_DECLARE_LOGGING_CATEGORY(lcRealtime)
Q_DECLARE_LOGGING_CATEGORY(lcWakeWord)
Q_DECLARE_LOGGING_CATEGORY(lcWorkspaces)
Q_DECLARE_LOGGING_CATEGORY(lcClaude)
Q_DECLARE_LOGGING_CATEGORY(lcDaemon)

namespace Log {
// Lines go to standard error as their bare text, unless QT_MESSAGE_PATTERN says otherwise.
void install();
}
