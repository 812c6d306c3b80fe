#pragma once

#include <QWidget>

class LevelMeter;
class QPlainTextEdit;
class QStackedWidget;
class RecordingController;
class TranscriptDelivery;

// The card with the text: the live text while recording, else the editable
// transcript, a "speak or type" hint over an empty one, and the level meter.
class TranscriptArea : public QWidget {
    Q_OBJECT
public:
    TranscriptArea(RecordingController& controller, TranscriptDelivery& delivery, QWidget* parent);

    void refresh();
    void showLevel(float level);

private:
    RecordingController& controller_;
    TranscriptDelivery& delivery_;
    QStackedWidget* transcriptStack_;
    QPlainTextEdit* liveView_;
    QPlainTextEdit* transcriptEditor_;
    QWidget* hint_;
    LevelMeter* levelMeter_;
};
