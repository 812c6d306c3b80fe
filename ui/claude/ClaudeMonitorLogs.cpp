#include "ui/claude/ClaudeMonitorLogs.h"

#include "claude/DaemonClient.h"
#include "ui/SymbolIcons.h"
#include "ui/claude/ClaudeLogFilter.h"
#include "ui/claude/ClaudeMonitorParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ClaudeMonitorParts;

namespace {

QColor levelColor(const QString& level)
{
    if (level == QLatin1String("ERROR"))
        return red;
    if (level == QLatin1String("WARN"))
        return orange;
    if (level == QLatin1String("TOOL"))
        return blue;
    if (level == QLatin1String("SEC"))
        return purple;
    if (level == QLatin1String("CMD"))
        return green;
    return dim;
}

} // namespace

ClaudeMonitorLogs::ClaudeMonitorLogs(DaemonClient& daemon, ClaudeLogFilter& filter, QWidget* parent)
    : ClaudeMonitorCard(parent)
    , daemon_(daemon)
    , filter_(filter)
{
    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("LOGS"), QStringLiteral("sectionTitle"), this));
    header->addStretch();
    for (ClaudeLogFilter::Filter filter : ClaudeLogFilter::allLogFilters()) {
        const QString label = ClaudeLogFilter::label(filter).toUpper();
        auto* b = new QPushButton(label, this);
        b->setObjectName(QStringLiteral("logFilter-") + label);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, filter] { filter_.setLogFilter(filter); });
        filterButtons_.append(b);
        header->addWidget(b);
    }
    auto* clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("clearLogsButton"));
    clear->setIcon(SymbolIcons::icon(QStringLiteral("trash"), dim));
    clear->setCursor(Qt::PointingHandCursor);
    connect(clear, &QToolButton::clicked, this, [this] { daemon_.clearLogEntries(); });
    header->addWidget(clear);
    cardLayout()->addLayout(header);
    area_ = listArea(this, &rows_, QStringLiteral("logList"));
    cardLayout()->addWidget(area_);

    // The selected session narrows the filtered log.
    connect(&daemon_, &DaemonClient::logEntriesChanged, this, &ClaudeMonitorLogs::refresh);
    connect(&filter_, &ClaudeLogFilter::logFilterChanged, this, &ClaudeMonitorLogs::refresh);
    connect(&filter_, &ClaudeLogFilter::selectedSessionIdChanged, this, &ClaudeMonitorLogs::refresh);
    refresh();
}

void ClaudeMonitorLogs::refresh()
{
    const QList<ClaudeLogFilter::Filter> filters = ClaudeLogFilter::allLogFilters();
    for (qsizetype i = 0; i < filters.size(); ++i)
        filterButtons_[i]->setChecked(filters[i] == filter_.logFilter());
    clearLayout(rows_);
    const QList<LogEntryInfo> logs = filter_.filteredLogs(daemon_.logEntries());
    if (logs.isEmpty())
        rows_->addWidget(textLabel(QStringLiteral("WAITING FOR LOGS..."), QStringLiteral("hint"), area_));
    for (const LogEntryInfo& entry : logs) {
        auto* row = textLabel(QString(), QStringLiteral("logRow"), area_);
        row->setTextFormat(Qt::RichText);
        row->setWordWrap(true);
        row->setText(QStringLiteral("%1 %2 %3")
                         .arg(colored(entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss")), faint),
                              colored(QStringLiteral("[") + entry.level + QLatin1Char(']'), levelColor(entry.level)),
                              entry.message.toHtmlEscaped()));
        rows_->addWidget(row);
    }
    rows_->addStretch();
    if (logs.size() != shownCount_)
        scrollToBottom(this, area_);
    shownCount_ = logs.size();
}
