#pragma once

#include <QWidget>

class AppSettings;
class QLabel;
class QSlider;
class StatusDot;

// The top row: the recording light and word, the transparency slider and the close button.
class RecordingHeader : public QWidget {
    Q_OBJECT
public:
    RecordingHeader(AppSettings& settings, QWidget* parent);

    void showRecording(bool recording);
    // The slider follows the setting without writing it back.
    void showTransparency(double opacity);

signals:
    void closeRequested();

private:
    AppSettings& settings_;
    StatusDot* statusDot_;
    QLabel* statusWord_;
    QSlider* transparencySlider_;
};
