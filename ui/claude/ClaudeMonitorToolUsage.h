#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class ClaudeSessionManager;
class Clock;
class QLabel;
class QVBoxLayout;

// The tools one session used, as bars: the selected session, else the first
// running one; hidden when there is neither.
class ClaudeMonitorToolUsage : public ClaudeMonitorCard {
    Q_OBJECT
public:
    ClaudeMonitorToolUsage(ClaudeSessionManager& manager, Clock& clock, QWidget* parent = nullptr);

    void refresh();

private:
    ClaudeSessionManager& manager_;
    Clock& clock_;
    QLabel* calls_;
    QLabel* elapsed_;
    QVBoxLayout* rows_;
};
