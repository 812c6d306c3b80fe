#include "ui/claude/ClaudeMonitorFooter.h"

#include "claude/DaemonClient.h"
#include "ui/claude/ClaudeMonitorParts.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace ClaudeMonitorParts;

ClaudeMonitorFooter::ClaudeMonitorFooter(DaemonClient& daemon, QWidget* parent)
    : QWidget(parent)
    , daemon_(daemon)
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

    connect(&daemon_, &DaemonClient::sessionsChanged, this, &ClaudeMonitorFooter::refresh);
    connect(&daemon_, &DaemonClient::logEntriesChanged, this, &ClaudeMonitorFooter::refresh);
    refresh();
}

void ClaudeMonitorFooter::refresh()
{
    counts_->setText(QStringLiteral("%1 SESSIONS | %2 LOGS").arg(daemon_.sessions().size()).arg(daemon_.logEntries().size()));
}
