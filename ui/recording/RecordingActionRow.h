#pragma once

#include <QWidget>

class QProgressBar;
class QPushButton;
class QShortcut;
class QToolButton;
class RecordingController;
class TranscriptDelivery;

// The row under the text: record/stop (also Ctrl+R and Ctrl+S), copy, the
// improvement menu with its progress bar, and clear.
class RecordingActionRow : public QWidget {
    Q_OBJECT
public:
    RecordingActionRow(RecordingController& controller, TranscriptDelivery& delivery, QWidget* parent);

    void showRecording(bool recording);
    // The text buttons appear once there is text; the menu gives way to the bar while improving.
    void showTextState(bool hasText, bool improving);

private:
    void toggleRecording();

    RecordingController& controller_;
    TranscriptDelivery& delivery_;
    QPushButton* recordButton_;
    QShortcut* startShortcut_;
    QShortcut* stopShortcut_;
    QPushButton* copyButton_;
    QToolButton* improveButton_;
    QProgressBar* improveProgress_;
    QPushButton* clearButton_;
};
