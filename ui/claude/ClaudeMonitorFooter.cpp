#include "ui/claude/ClaudeMonitorFooter.h"

#include "claude/ClaudeSessionManager.h"
#include "ui/claude/ClaudeMonitorParts.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace ClaudeMonitorParts;

ClaudeMonitorFooter::ClaudeMonitorFooter(ClaudeSessionManager& manager, QWidget* parent)
    : QWidget(parent)
    , manager_(manager)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    counts_ = textLabel(QString(), QStringLiteral("hint"), this);
    counts_->setObjectName(QStringLiteral("footerCounts"));
    row->addWidget(counts_);
    row->addStretch();
    auto* version = textLabel(QStringLiteral("v2.0.0"), QStringLiteral("hint"), this);
    version->setObjectName(QStringLiteral("footerVersion"));
    row->addWidget(version);

    connect(&manager_, &ClaudeSessionManager::sessionsChanged, this, &ClaudeMonitorFooter::refresh);
    connect(&manager_, &ClaudeSessionManager::logEntriesChanged, this, &ClaudeMonitorFooter::refresh);
    refresh();
}

void ClaudeMonitorFooter::refresh()
{
    counts_->setText(QStringLiteral("%1 SESSIONS | %2 LOGS").arg(manager_.sessions().size()).arg(manager_.logEntries().size()));
}
