#pragma once

#include <QWidget>

class ClaudeSessionManager;
class QLabel;

// The bottom line: how many sessions and log lines there are, and the version.
class ClaudeMonitorFooter : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeMonitorFooter(ClaudeSessionManager& manager, QWidget* parent = nullptr);

    void refresh();

private:
    ClaudeSessionManager& manager_;
    QLabel* counts_;
};
