#pragma once

#include "protocol/DaemonRecords.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// What the Claude window shows of the daemon's log: a level filter, a search
// text and the selected session, which also picks the session the sessions
// list marks and the tool usage shows.
class ClaudeLogFilter : public QObject {
    Q_OBJECT

public:
    enum class Filter { all, tools, errors, security };
    static QString label(Filter filter);  // "All", "Tools", "Errors", "Security"
    static QList<Filter> allLogFilters();

    explicit ClaudeLogFilter(QObject* parent = nullptr);

    const std::optional<QString>& selectedSessionId() const { return selectedSessionId_; }
    Filter logFilter() const { return logFilter_; }
    QString searchText() const { return searchText_; }

    void setSelectedSessionId(const std::optional<QString>& id);
    void setLogFilter(Filter filter);
    void setSearchText(const QString& text);

    // The entries that pass: of the selected session, of the filter's levels, containing the search text.
    QList<LogEntryInfo> filteredLogs(const QList<LogEntryInfo>& entries) const;
    bool accepts(const LogEntryInfo& entry) const;

signals:
    void selectedSessionIdChanged();
    void logFilterChanged();
    void searchTextChanged();

private:
    std::optional<QString> selectedSessionId_;
    Filter logFilter_ = Filter::all;
    QString searchText_;
};
