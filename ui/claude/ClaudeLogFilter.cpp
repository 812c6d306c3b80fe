#include "ui/claude/ClaudeLogFilter.h"

#include "common/ChangeNotify.h"

QString ClaudeLogFilter::label(Filter filter)
{
    switch (filter) {
    case Filter::all: return QStringLiteral("All");
    case Filter::tools: return QStringLiteral("Tools");
    case Filter::errors: return QStringLiteral("Errors");
    case Filter::security: return QStringLiteral("Security");
    }
    return {};
}

QList<ClaudeLogFilter::Filter> ClaudeLogFilter::allLogFilters()
{
    return {Filter::all, Filter::tools, Filter::errors, Filter::security};
}

ClaudeLogFilter::ClaudeLogFilter(QObject* parent)
    : QObject(parent)
{
}

void ClaudeLogFilter::setSelectedSessionId(const std::optional<QString>& id)
{
    changeAndNotify(this, selectedSessionId_, id, &ClaudeLogFilter::selectedSessionIdChanged);
}

void ClaudeLogFilter::setLogFilter(Filter filter)
{
    changeAndNotify(this, logFilter_, filter, &ClaudeLogFilter::logFilterChanged);
}

void ClaudeLogFilter::setSearchText(const QString& text)
{
    changeAndNotify(this, searchText_, text, &ClaudeLogFilter::searchTextChanged);
}

QList<LogEntryInfo> ClaudeLogFilter::filteredLogs(const QList<LogEntryInfo>& entries) const
{
    QList<LogEntryInfo> result;
    for (const LogEntryInfo& entry : entries) {
        if (accepts(entry))
            result.append(entry);
    }
    return result;
}

bool ClaudeLogFilter::accepts(const LogEntryInfo& entry) const
{
    if (selectedSessionId_ && entry.sessionId != selectedSessionId_)
        return false;
    bool keep = true;
    switch (logFilter_) {
    case Filter::all: break;
    case Filter::tools: keep = entry.level == QLatin1String("TOOL"); break;
    case Filter::errors: keep = entry.level == QLatin1String("ERROR") || entry.level == QLatin1String("WARN"); break;
    case Filter::security: keep = entry.level == QLatin1String("SEC"); break;
    }
    if (keep && !searchText_.isEmpty())
        keep = entry.message.contains(searchText_, Qt::CaseInsensitive);
    return keep;
}
