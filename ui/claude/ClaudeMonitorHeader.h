#pragma once

#include <QWidget>

class ClaudeSessionManager;
class QLabel;

// The title row: connection light, the daemon's version and the refresh button.
class ClaudeMonitorHeader : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeMonitorHeader(ClaudeSessionManager& manager, QWidget* parent = nullptr);

    void refresh();

private:
    void refreshPressed();

    ClaudeSessionManager& manager_;
    QLabel* connectionIndicator_;
    QLabel* versionLabel_;
};
