#include "claude/SessionFigures.h"

#include <algorithm>

namespace SessionFigures {

qint64 elapsedSeconds(const ClaudeSessionInfo& session, const QDateTime& now)
{
    const QDateTime end = session.completedAt.value_or(now);
    return std::max<qint64>(0, session.startedAt.msecsTo(end) / 1000);
}

QString elapsedText(const ClaudeSessionInfo& session, const QDateTime& now)
{
    const qint64 seconds = elapsedSeconds(session, now);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QList<QPair<QString, qint64>> sortedTools(const ClaudeSessionInfo& session)
{
    QList<QPair<QString, qint64>> tools;
    for (auto it = session.toolUsage.begin(); it != session.toolUsage.end(); ++it)
        tools.append({it.key(), it.value()});
    std::stable_sort(tools.begin(), tools.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return tools;
}

qint64 totalToolCalls(const ClaudeSessionInfo& session)
{
    qint64 total = 0;
    for (qint64 count : session.toolUsage)
        total += count;
    return total;
}

QString uptimeText(double uptimeSeconds)
{
    const qint64 seconds = qint64(uptimeSeconds);
    return QStringLiteral("%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

} // namespace SessionFigures
