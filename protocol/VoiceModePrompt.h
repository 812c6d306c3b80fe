#pragma once

#include <QString>

// The system prompt appended to every Claude Code session driven by voice: it
// asks for short answers and the [FRAGE]/[FERTIG]/[FEHLER] markers that the
// terminal monitor and the daemon look for.
QString voiceModePrompt();
