#include "ui/claude/ClaudeLogFilter.h"

#include <gtest/gtest.h>

namespace {

LogEntryInfo entry(const QString& message, const QString& level, const QString& sessionId)
{
    LogEntryInfo info;
    info.timestamp = QDateTime(QDate(2025, 1, 31), QTime(12, 34, 56), Qt::UTC);
    info.level = level;
    info.message = message;
    if (!sessionId.isEmpty())
        info.sessionId = sessionId;
    return info;
}

} // namespace

TEST(ClaudeLogFilter, FilteredLogs)
{
    const QList<LogEntryInfo> entries{entry("a err", "ERROR", "S1"), entry("b warn", "WARN", "S1"),
                                      entry("c tool", "TOOL", "S1"), entry("d err", "ERROR", "S2"),
                                      entry("e err", "ERROR", ""),   entry("F SEC", "SEC", "S1")};
    ClaudeLogFilter filter;
    auto messages = [&] {
        QStringList list;
        for (const LogEntryInfo& e : filter.filteredLogs(entries))
            list.append(e.message);
        return list;
    };
    EXPECT_EQ(messages().size(), 6);
    filter.setSelectedSessionId(QString("S1"));
    filter.setLogFilter(ClaudeLogFilter::Filter::errors);
    EXPECT_EQ(messages(), (QStringList{"a err", "b warn"}));
    filter.setSearchText("WARN");
    EXPECT_EQ(messages(), QStringList{"b warn"});
    filter.setSearchText("f sec");
    filter.setLogFilter(ClaudeLogFilter::Filter::security);
    EXPECT_EQ(messages(), QStringList{"F SEC"});
    filter.setSelectedSessionId(std::nullopt);
    filter.setSearchText("");
    filter.setLogFilter(ClaudeLogFilter::Filter::tools);
    EXPECT_EQ(messages(), QStringList{"c tool"});
}
