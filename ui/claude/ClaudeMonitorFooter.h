#pragma once

#include <QWidget>

class DaemonClient;
class QLabel;

// The bottom line: how many sessions and log lines there are, and the version.
class ClaudeMonitorFooter : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeMonitorFooter(DaemonClient& daemon, QWidget* parent = nullptr);

    void refresh();

private:
    DaemonClient& daemon_;
    QLabel* counts_;
};
