#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The one date text form of every file and message: UTC to the second,
// "2025-03-01T17:42:05Z". Fractions, offsets and other shapes are refused.
namespace IsoDate {

// Empty for dates the form cannot hold (invalid, or outside years 1 to 9999).
QString format(const QDateTime& date);
std::optional<QDateTime> parse(QStringView text);

} // namespace IsoDate
