#include "ui/recording/RecordingHeader.h"

#include "settings/AppSettings.h"
#include "ui/StatusDot.h"
#include "ui/SymbolIcons.h"
#include "ui/recording/RecordingParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cmath>

RecordingHeader::RecordingHeader(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    statusDot_ = new StatusDot(this);
    row->addWidget(statusDot_);
    statusWord_ = new QLabel(this);
    statusWord_->setObjectName(QStringLiteral("statusWord"));
    row->addWidget(statusWord_);
    row->addStretch();

    row->addWidget(RecordingParts::iconLabel(QStringLiteral("eye"), 14, this, QColor(255, 255, 255, 150)));
    transparencySlider_ = new QSlider(Qt::Horizontal, this);
    transparencySlider_->setObjectName(QStringLiteral("transparencySlider"));
    transparencySlider_->setRange(10, 100);
    transparencySlider_->setFixedWidth(50);
    transparencySlider_->setToolTip(QStringLiteral("Transparenz"));
    connect(transparencySlider_, &QSlider::valueChanged, this, [this](int percent) {
        const double value = percent / 100.0;
        settings_.setWindowTransparency(value);
        settings_.write(QStringLiteral("windowTransparency"), value);
    });
    row->addWidget(transparencySlider_);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), QColor(255, 255, 255, 170)));
    close->setIconSize(QSize(12, 12));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &RecordingHeader::closeRequested);
    row->addWidget(close);
}

void RecordingHeader::showRecording(bool recording)
{
    statusDot_->setRecording(recording);
    statusWord_->setText(recording ? QStringLiteral("LISTENING") : QStringLiteral("READY"));
    statusWord_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12pt; letter-spacing: 2px; color: %1;")
                                   .arg(recording ? QStringLiteral("#ff3b30") : QStringLiteral("white")));
}

void RecordingHeader::showTransparency(double opacity)
{
    const QSignalBlocker blockSlider(transparencySlider_);
    transparencySlider_->setValue(static_cast<int>(std::lround(opacity * 100)));
}
