#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// Canonical upper-case text form of a UUID, without braces.
QString uuidText(const QUuid& id);
// Only the canonical 36-character form (either case); braces and other shapes are refused.
std::optional<QUuid> parseUuidText(const QString& text);
