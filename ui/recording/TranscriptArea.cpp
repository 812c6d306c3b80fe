#include "ui/recording/TranscriptArea.h"

#include "dictation/RecordingController.h"
#include "dictation/TranscriptDelivery.h"
#include "ui/LevelMeter.h"
#include "ui/recording/RecordingParts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

TranscriptArea::TranscriptArea(RecordingController& controller, TranscriptDelivery& delivery, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , delivery_(delivery)
{
    setObjectName(QStringLiteral("card"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(8);

    auto* textArea = new QWidget(this);
    auto* grid = new QGridLayout(textArea);
    grid->setContentsMargins(0, 0, 0, 0);
    transcriptStack_ = new QStackedWidget(textArea);
    transcriptStack_->setMinimumHeight(56);
    transcriptEditor_ = new QPlainTextEdit(transcriptStack_);
    transcriptEditor_->setObjectName(QStringLiteral("transcriptEditor"));
    connect(transcriptEditor_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = transcriptEditor_->toPlainText();
        if (text != delivery_.transcriptionText())
            delivery_.setTranscriptionText(text);
    });
    liveView_ = new QPlainTextEdit(transcriptStack_);
    liveView_->setObjectName(QStringLiteral("liveText"));
    liveView_->setReadOnly(true);
    liveView_->setFocusPolicy(Qt::NoFocus);
    transcriptStack_->addWidget(transcriptEditor_);
    transcriptStack_->addWidget(liveView_);
    grid->addWidget(transcriptStack_, 0, 0);

    hint_ = new QWidget(textArea);
    hint_->setObjectName(QStringLiteral("speakOrTypeHint"));
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hintRow = new QHBoxLayout(hint_);
    hintRow->setSpacing(6);
    hintRow->addStretch();
    hintRow->addWidget(RecordingParts::iconLabel(QStringLiteral("mic.fill"), 14, hint_, QColor(255, 255, 255, 90)));
    auto* hintText = new QLabel(QStringLiteral("SPEAK OR TYPE"), hint_);
    hintText->setObjectName(QStringLiteral("hintText"));
    hintText->setStyleSheet(QStringLiteral("color: rgba(255,255,255,90); font-weight: bold; letter-spacing: 1.5px;"));
    hintRow->addWidget(hintText);
    hintRow->addStretch();
    grid->addWidget(hint_, 0, 0);
    column->addWidget(textArea, 1);

    levelMeter_ = new LevelMeter(this);
    column->addWidget(levelMeter_);
}

void TranscriptArea::showLevel(float level) { levelMeter_->setLevel(level); }

void TranscriptArea::refresh()
{
    const bool recording = controller_.isRecording();
    const QString text = delivery_.transcriptionText();
    transcriptStack_->setCurrentWidget(recording ? liveView_ : transcriptEditor_);
    if (liveView_->toPlainText() != controller_.liveText()) {
        liveView_->setPlainText(controller_.liveText());
        liveView_->verticalScrollBar()->setValue(liveView_->verticalScrollBar()->maximum());
    }
    if (transcriptEditor_->toPlainText() != text) {
        const QSignalBlocker block(transcriptEditor_);
        transcriptEditor_->setPlainText(text);
    }
    const QString shown = recording ? controller_.liveText() : text;
    hint_->setVisible(shown.isEmpty());
}
