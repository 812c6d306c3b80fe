#pragma once

#include <QWidget>

class QVBoxLayout;

// A rounded panel of the Claude window (styled as #card) with its column of rows.
class ClaudeMonitorCard : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeMonitorCard(QWidget* parent = nullptr);

protected:
    QVBoxLayout* cardLayout() const { return layout_; }

private:
    QVBoxLayout* layout_;
};
