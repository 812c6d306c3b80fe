#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class ClaudeLogFilter;
class DaemonClient;
class Clock;
class QLabel;
class QVBoxLayout;

// The tools one session used, as bars: the selected session, else the first
// running one; hidden when there is neither.
class ClaudeMonitorToolUsage : public ClaudeMonitorCard {
    Q_OBJECT
public:
    ClaudeMonitorToolUsage(DaemonClient& daemon, ClaudeLogFilter& selection, Clock& clock, QWidget* parent = nullptr);

    void refresh();

private:
    DaemonClient& daemon_;
    ClaudeLogFilter& selection_;
    Clock& clock_;
    QLabel* calls_;
    QLabel* elapsed_;
    QVBoxLayout* rows_;
};
