#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class ClaudeConversation;
class ClaudeMonitorRowList;

// The conversation with Claude, newest at the bottom, with a clear button.
class ClaudeMonitorConversation : public ClaudeMonitorCard {
    Q_OBJECT
public:
    explicit ClaudeMonitorConversation(ClaudeConversation& conversation, QWidget* parent = nullptr);

    // Adds rows for new entries and drops those of dropped ones; nothing while hidden.
    void refresh();

private:
    ClaudeConversation& conversation_;
    ClaudeMonitorRowList* list_;
};
