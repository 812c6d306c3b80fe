#pragma once

#include "workspaces/WorkspaceConfiguration.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The workspaces file: one JSON array of workspace objects with flattened frame
// keys, sorted keys, upper-case UUIDs and dates in the IsoDate form. Reading is
// strict: a missing or mistyped required key fails the whole file.
namespace WorkspaceCodec {

std::optional<QByteArray> encode(const WorkspaceList& workspaces, QString* error = nullptr);
std::optional<WorkspaceList> decode(const QByteArray& json, QString* error = nullptr);

} // namespace WorkspaceCodec
