#include "ui/claude/ClaudeMonitorLogs.h"

#include "claude/DaemonClient.h"
#include "ui/SymbolIcons.h"
#include "ui/claude/ClaudeLogFilter.h"
#include "ui/claude/ClaudeMonitorParts.h"
#include "ui/claude/ClaudeMonitorRowList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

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
    list_ = new ClaudeMonitorRowList(QStringLiteral("logList"), QStringLiteral("WAITING FOR LOGS..."), this);
    cardLayout()->addWidget(list_);

    // The selected session narrows the filtered log.
    connect(&daemon_, &DaemonClient::logEntriesChanged, this, &ClaudeMonitorLogs::refresh);
    connect(&filter_, &ClaudeLogFilter::logFilterChanged, this, &ClaudeMonitorLogs::refilter);
    connect(&filter_, &ClaudeLogFilter::selectedSessionIdChanged, this, &ClaudeMonitorLogs::refilter);
    connect(&filter_, &ClaudeLogFilter::searchTextChanged, this, &ClaudeMonitorLogs::refilter);
    refresh();
}

void ClaudeMonitorLogs::refilter()
{
    list_->reset();
    refresh();
}

void ClaudeMonitorLogs::refresh()
{
    if (!window()->isVisible())
        return;  // the window refreshes everything when it is shown
    const QList<ClaudeLogFilter::Filter> filters = ClaudeLogFilter::allLogFilters();
    for (qsizetype i = 0; i < filters.size(); ++i)
        filterButtons_[i]->setChecked(filters[i] == filter_.logFilter());
    const QList<LogEntryInfo>& logs = daemon_.logEntries();
    list_->sync(daemon_.firstLogEntryNumber(), logs.size(), [this, &logs](qsizetype index) -> QWidget* {
        const LogEntryInfo& entry = logs[index];
        if (!filter_.accepts(entry))
            return nullptr;
        auto* row = textLabel(QString(), QStringLiteral("logRow"), list_->rowParent());
        row->setTextFormat(Qt::RichText);
        row->setWordWrap(true);
        row->setText(QStringLiteral("%1 %2 %3")
                         .arg(colored(entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss")), faint),
                              colored(QStringLiteral("[") + entry.level + QLatin1Char(']'), levelColor(entry.level)),
                              entry.message.toHtmlEscaped()));
        return row;
    });
}
