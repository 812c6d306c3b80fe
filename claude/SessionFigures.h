#pragma once

#include "protocol/DaemonRecords.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The numbers the Claude window and the status answer derive from the daemon's records.
namespace SessionFigures {

// Whole seconds from the start to the completion, or to now while running.
qint64 elapsedSeconds(const ClaudeSessionInfo& session, const QDateTime& now);
// Minutes and two-digit seconds: 125 s read "2:05".
QString elapsedText(const ClaudeSessionInfo& session, const QDateTime& now);
// (tool, count) by count, largest first.
QList<QPair<QString, qint64>> sortedTools(const ClaudeSessionInfo& session);
qint64 totalToolCalls(const ClaudeSessionInfo& session);
// Whole hours and minutes of the truncated seconds: 7500 s read "2h 5m".
QString uptimeText(double uptimeSeconds);

} // namespace SessionFigures
