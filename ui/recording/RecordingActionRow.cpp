#include "ui/recording/RecordingActionRow.h"

#include "dictation/RecordingController.h"
#include "dictation/TranscriptDelivery.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/recording/RecordingParts.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace {

QString improvementIcon(TextImprovementType type)
{
    switch (type) {
    case TextImprovementType::spellcheck:
        return QStringLiteral("abc");
    case TextImprovementType::grammar:
        return QStringLiteral("text.quote");
    case TextImprovementType::clarity:
        return QStringLiteral("lightbulb");
    case TextImprovementType::professional:
        return QStringLiteral("briefcase");
    }
    return {};
}

} // namespace

RecordingActionRow::RecordingActionRow(RecordingController& controller, TranscriptDelivery& delivery, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , delivery_(delivery)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    recordButton_ = new QPushButton(this);
    recordButton_->setObjectName(QStringLiteral("recordButton"));
    recordButton_->setMinimumWidth(72);
    recordButton_->setCursor(Qt::PointingHandCursor);
    connect(recordButton_, &QPushButton::clicked, this, &RecordingActionRow::toggleRecording);
    row->addWidget(recordButton_);

    // Ctrl+R starts only while idle, Ctrl+S stops only while recording.
    startShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(startShortcut_, &QShortcut::activated, this, [this] {
        if (!controller_.isRecording())
            controller_.startRecording(RecordingTrigger::userInitiated);
    });
    stopShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(stopShortcut_, &QShortcut::activated, this, [this] {
        if (controller_.isRecording())
            controller_.stopRecording();
    });

    copyButton_ = new QPushButton(SymbolIcons::icon(QStringLiteral("doc.on.doc")), QStringLiteral("Copy"), this);
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    copyButton_->setCursor(Qt::PointingHandCursor);
    connect(copyButton_, &QPushButton::clicked, this, [this] { delivery_.copyToClipboard(); });
    row->addWidget(copyButton_);

    improveButton_ = RecordingParts::menuButton(QStringLiteral("improveButton"), this);
    improveButton_->setText(QStringLiteral("IMPROVE"));
    improveButton_->setIcon(SymbolIcons::icon(QStringLiteral("sparkles"), RecordingParts::orange));
    improveButton_->setToolTip(QStringLiteral("Improve text with AI"));
    improveButton_->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; color: %1; }").arg(Theme::orange));
    for (const auto& c : allCases<TextImprovementType>()) {
        const TextImprovementType type = c.value;
        QAction* action = improveButton_->menu()->addAction(SymbolIcons::icon(improvementIcon(type)), displayName(type));
        connect(action, &QAction::triggered, this, [this, type] { delivery_.improveText(type); });
    }
    row->addWidget(improveButton_);
    improveProgress_ = new QProgressBar(this);
    improveProgress_->setObjectName(QStringLiteral("improveProgress"));
    improveProgress_->setRange(0, 0);
    improveProgress_->setTextVisible(false);
    improveProgress_->setFixedSize(48, 6);
    improveProgress_->setToolTip(QStringLiteral("Improve text with AI"));
    row->addWidget(improveProgress_);

    clearButton_ = new QPushButton(SymbolIcons::icon(QStringLiteral("trash")), QStringLiteral("Clear"), this);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    clearButton_->setCursor(Qt::PointingHandCursor);
    connect(clearButton_, &QPushButton::clicked, this, [this] { delivery_.setTranscriptionText(QString()); });
    row->addWidget(clearButton_);
    row->addStretch();
}

void RecordingActionRow::toggleRecording()
{
    if (controller_.isRecording())
        controller_.stopRecording();
    else
        controller_.startRecording(RecordingTrigger::userInitiated);
}

void RecordingActionRow::showRecording(bool recording)
{
    recordButton_->setText(recording ? QStringLiteral("STOP") : QStringLiteral("REC"));
    recordButton_->setStyleSheet(QStringLiteral("background: %1;")
                                     .arg(recording ? QStringLiteral("#e5342a") : Theme::accent));
    startShortcut_->setEnabled(!recording);
    stopShortcut_->setEnabled(recording);
}

void RecordingActionRow::showTextState(bool hasText, bool improving)
{
    copyButton_->setVisible(hasText);
    improveButton_->setVisible(hasText && !improving);
    improveProgress_->setVisible(hasText && improving);
    clearButton_->setVisible(hasText);
}
