#pragma once

#include <QWidget>

class DaemonClient;
class QLabel;

// The title row: connection light, the daemon's version and the refresh button.
class ClaudeMonitorHeader : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeMonitorHeader(DaemonClient& daemon, QWidget* parent = nullptr);

    void refresh();

private:
    void refreshPressed();

    DaemonClient& daemon_;
    QLabel* connectionIndicator_;
    QLabel* versionLabel_;
};
