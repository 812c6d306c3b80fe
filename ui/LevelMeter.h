#pragma once

#include <QColor>
#include <QWidget>

// A row of small bars; bar i lights up when the level reaches i / 20.
class LevelMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int barCount = 20;

    explicit LevelMeter(QWidget* parent = nullptr);

    void setLevel(float level);
    float level() const { return level_; }

    static double threshold(int bar) { return bar / 20.0; }
    static QColor barColor(int bar);
    static bool isLit(int bar, float level) { return level >= threshold(bar); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float level_ = 0;
};
