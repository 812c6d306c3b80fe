#include "ui/claude/ClaudeMonitorToolUsage.h"

#include "claude/DaemonClient.h"
#include "claude/SessionFigures.h"
#include "platform/Clock.h"
#include "ui/claude/ClaudeLogFilter.h"
#include "ui/claude/ClaudeMonitorParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <climits>

using namespace ClaudeMonitorParts;

ClaudeMonitorToolUsage::ClaudeMonitorToolUsage(DaemonClient& daemon, ClaudeLogFilter& selection, Clock& clock, QWidget* parent)
    : ClaudeMonitorCard(parent)
    , daemon_(daemon)
    , selection_(selection)
    , clock_(clock)
{
    setProperty("block", QStringLiteral("toolUsage"));
    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("TOOL USAGE"), QStringLiteral("sectionTitle"), this));
    header->addStretch();
    calls_ = textLabel(QString(), QStringLiteral("toolCalls"), this);
    header->addWidget(calls_);
    elapsed_ = textLabel(QString(), QStringLiteral("toolElapsed"), this);
    header->addWidget(elapsed_);
    cardLayout()->addLayout(header);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(3);
    cardLayout()->addLayout(rows_);

    connect(&daemon_, &DaemonClient::sessionsChanged, this, &ClaudeMonitorToolUsage::refresh);
    connect(&selection_, &ClaudeLogFilter::selectedSessionIdChanged, this, &ClaudeMonitorToolUsage::refresh);
    refresh();
}

void ClaudeMonitorToolUsage::refresh()
{
    if (!window()->isVisible())
        return;  // the window refreshes everything when it is shown
    std::optional<ClaudeSessionInfo> shown;
    for (const ClaudeSessionInfo& session : daemon_.sessions()) {
        if (selection_.selectedSessionId() == session.id)
            shown = session;
    }
    if (!shown && !daemon_.activeSessions().isEmpty())
        shown = daemon_.activeSessions().first();
    setVisible(shown.has_value());
    clearLayout(rows_);
    if (!shown)
        return;
    setProperty("sessionId", shown->id);
    calls_->setText(QStringLiteral("%1 CALLS").arg(SessionFigures::totalToolCalls(*shown)));
    elapsed_->setText(QStringLiteral("| ") + SessionFigures::elapsedText(*shown, clock_.now()));
    const auto tools = SessionFigures::sortedTools(*shown);
    if (tools.isEmpty()) {
        rows_->addWidget(textLabel(QStringLiteral("NOCH KEINE TOOLS"), QStringLiteral("hint"), this));
        return;
    }
    const qint64 largest = std::max<qint64>(1, tools.first().second);
    for (const auto& [name, count] : tools) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("toolRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* nameLabel = textLabel(name, QStringLiteral("toolName"), row);
        nameLabel->setFixedWidth(nameLabel->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 10);
        rowLayout->addWidget(nameLabel);
        auto* bar = new QProgressBar(row);
        bar->setObjectName(QStringLiteral("toolBar"));
        bar->setTextVisible(false);
        bar->setRange(0, int(std::min<qint64>(largest, INT_MAX)));
        bar->setValue(int(std::min<qint64>(count, INT_MAX)));
        rowLayout->addWidget(bar, 1);
        rowLayout->addWidget(textLabel(QString::number(count), QStringLiteral("toolCount"), row));
        rows_->addWidget(row);
    }
}
