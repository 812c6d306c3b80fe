#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

class DaemonClient;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The daemon: offline with start and reconnect, or online with its figures,
// stop and restart.
class ClaudeMonitorDaemonPanel : public ClaudeMonitorCard {
    Q_OBJECT
public:
    explicit ClaudeMonitorDaemonPanel(DaemonClient& daemon, QWidget* parent = nullptr);

    void refresh();

private:
    QWidget* buildOffline();
    QWidget* buildOnline();

    DaemonClient& daemon_;
    QStackedWidget* stack_;
    QLabel* offlineHint_ = nullptr;
    QLabel* startError_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QProgressBar* startProgress_ = nullptr;
    QLabel* statusValue_ = nullptr;
    QLabel* uptimeValue_ = nullptr;
    QLabel* sessionsValue_ = nullptr;
    QLabel* pidValue_ = nullptr;
};
