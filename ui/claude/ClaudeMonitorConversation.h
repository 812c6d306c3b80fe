#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class ClaudeConversation;
class QScrollArea;
class QVBoxLayout;

// The conversation with Claude, newest at the bottom, with a clear button.
class ClaudeMonitorConversation : public ClaudeMonitorCard {
    Q_OBJECT
public:
    explicit ClaudeMonitorConversation(ClaudeConversation& conversation, QWidget* parent = nullptr);

    void refresh();

private:
    ClaudeConversation& conversation_;
    QScrollArea* area_;
    QVBoxLayout* rows_ = nullptr;
    qsizetype shownCount_ = -1;
};
