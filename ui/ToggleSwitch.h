#pragma once

#include <QAbstractButton>

// A switch with a sliding knob. A click only emits clicked(): the owner decides
// whether the state changes and shows it with setOn().
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return on_; }

    QSize sizeHint() const override { return {36, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
    double knob_ = 0;  // 0 = left (off) … 1 = right (on)
};
