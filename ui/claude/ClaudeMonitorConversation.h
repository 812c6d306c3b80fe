#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class ClaudeSessionManager;
class QScrollArea;
class QVBoxLayout;

// The conversation with Claude, newest at the bottom, with a clear button.
class ClaudeMonitorConversation : public ClaudeMonitorCard {
    Q_OBJECT
public:
    explicit ClaudeMonitorConversation(ClaudeSessionManager& manager, QWidget* parent = nullptr);

    void refresh();

private:
    ClaudeSessionManager& manager_;
    QScrollArea* area_;
    QVBoxLayout* rows_ = nullptr;
    qsizetype shownCount_ = -1;
};
