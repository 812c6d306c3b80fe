#include "ui/claude/ClaudeMonitorRowList.h"

#include "ui/claude/ClaudeMonitorParts.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>

ClaudeMonitorRowList::ClaudeMonitorRowList(const QString& objectName, const QString& emptyText, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(objectName);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(150);
    auto* content = new QWidget(this);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 4, 0);
    rows_->setSpacing(4);
    empty_ = ClaudeMonitorParts::textLabel(emptyText, QStringLiteral("hint"), content);
    rows_->addWidget(empty_);
    rows_->addStretch();
    setWidget(content);

    QScrollBar* bar = verticalScrollBar();
    animation_ = new QPropertyAnimation(bar, "value", this);
    animation_->setDuration(100);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // New rows change the range only once they are laid out, after the scroll began.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) { followRange(maximum); });
    connect(bar, &QScrollBar::actionTriggered, this, [this] { follow_ = false; });
    connect(bar, &QScrollBar::sliderPressed, this, [this] { follow_ = false; });
}

QWidget* ClaudeMonitorRowList::rowParent() const { return widget(); }

void ClaudeMonitorRowList::sync(qint64 first, qsizetype count, const RowFor& rowFor)
{
    while (!shown_.empty() && shown_.front().first < first) {
        delete shown_.front().second;
        shown_.pop_front();
    }
    bool added = false;
    for (qint64 number = std::max(next_, first); number < first + count; ++number) {
        QWidget* row = rowFor(static_cast<qsizetype>(number - first));
        if (!row)
            continue;
        rows_->insertWidget(rows_->count() - 1, row);
        shown_.emplace_back(number, row);
        added = true;
    }
    next_ = first + count;
    empty_->setVisible(shown_.empty());
    if (added)
        scrollToNewest();
}

void ClaudeMonitorRowList::reset()
{
    for (const auto& [number, row] : shown_)
        delete row;
    shown_.clear();
    next_ = 0;
}

void ClaudeMonitorRowList::scrollToNewest()
{
    follow_ = true;
    QScrollBar* bar = verticalScrollBar();
    animation_->stop();
    animation_->setStartValue(bar->value());
    animation_->setEndValue(bar->maximum());
    animation_->start();
}

void ClaudeMonitorRowList::followRange(int maximum)
{
    if (!follow_)
        return;
    if (animation_->state() == QAbstractAnimation::Running)
        animation_->setEndValue(maximum);
    else
        verticalScrollBar()->setValue(maximum);
}
