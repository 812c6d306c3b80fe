#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class ClaudeSessionManager;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The daemon's log through the chosen filter, newest at the bottom, with a clear button.
class ClaudeMonitorLogs : public ClaudeMonitorCard {
    Q_OBJECT
public:
    explicit ClaudeMonitorLogs(ClaudeSessionManager& manager, QWidget* parent = nullptr);

    void refresh();

private:
    ClaudeSessionManager& manager_;
    QList<QPushButton*> filterButtons_;
    QScrollArea* area_;
    QVBoxLayout* rows_ = nullptr;
    qsizetype shownCount_ = -1;
};
