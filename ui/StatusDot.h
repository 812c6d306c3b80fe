#pragma once

#include <QWidget>

class QVariantAnimation;

// The 7-point recording dot: red, glowing and pulsing while recording, grey otherwise.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(QWidget* parent = nullptr);

    void setRecording(bool recording);
    bool isRecording() const { return recording_; }

    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool recording_ = false;
    double scale_ = 1.0;
    QVariantAnimation* pulse_;
};
