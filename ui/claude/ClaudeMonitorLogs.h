#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class ClaudeLogFilter;
class DaemonClient;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The daemon's log through the chosen filter, newest at the bottom, with a clear button.
class ClaudeMonitorLogs : public ClaudeMonitorCard {
    Q_OBJECT
public:
    ClaudeMonitorLogs(DaemonClient& daemon, ClaudeLogFilter& filter, QWidget* parent = nullptr);

    void refresh();

private:
    DaemonClient& daemon_;
    ClaudeLogFilter& filter_;
    QList<QPushButton*> filterButtons_;
    QScrollArea* area_;
    QVBoxLayout* rows_ = nullptr;
    qsizetype shownCount_ = -1;
};
