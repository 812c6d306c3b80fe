#include "ui/claude/ClaudeMonitorCard.h"

#include <QVBoxLayout>

ClaudeMonitorCard::ClaudeMonitorCard(QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("card"));
    setAttribute(Qt::WA_StyledBackground);
    layout_->setContentsMargins(12, 10, 12, 10);
    layout_->setSpacing(8);
}
