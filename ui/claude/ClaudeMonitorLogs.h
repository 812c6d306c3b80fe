#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class ClaudeLogFilter;
class ClaudeMonitorRowList;
class DaemonClient;
class QPushButton;

// The daemon's log through the chosen filter, newest at the bottom, with a clear button.
class ClaudeMonitorLogs : public ClaudeMonitorCard {
    Q_OBJECT
public:
    ClaudeMonitorLogs(DaemonClient& daemon, ClaudeLogFilter& filter, QWidget* parent = nullptr);

    // Adds rows for new entries and drops those of dropped ones; nothing while hidden.
    void refresh();

private:
    // The filter changed: every row is built anew.
    void refilter();

    DaemonClient& daemon_;
    ClaudeLogFilter& filter_;
    QList<QPushButton*> filterButtons_;
    ClaudeMonitorRowList* list_;
};
