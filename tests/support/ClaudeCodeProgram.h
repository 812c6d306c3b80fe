#pragma once

#include <QString>

// The pinned Claude Code command line as scripts/setup-claude-code installs it; tests that
// need it skip when it is missing.
inline QString claudeCodeProgram()
{
    return QStringLiteral(PARLOVOX_CLAUDE_CODE);
}
