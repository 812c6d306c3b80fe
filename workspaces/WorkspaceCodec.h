#pragma once

#include "workspaces/WorkspaceConfiguration.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The workspaces file: one JSON array of workspace objects with flattened frame
// keys, sorted keys, upper-case UUIDs and UTC dates to the second. Reading is
// strict: a missing or mistyped required key fails the whole file.
namespace WorkspaceCodec {

std::optional<QByteArray> encode(const WorkspaceList& workspaces, QString* error = nullptr);
std::optional<WorkspaceList> decode(const QByteArray& json, QString* error = nullptr);

// "2025-03-01T17:42:05Z"; an empty string for dates the file cannot hold.
QString formatDate(const QDateTime& date);
// Only the exact form above; anything else gives an invalid date.
QDateTime parseDate(const QString& text);

} // namespace WorkspaceCodec
