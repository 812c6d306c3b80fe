#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// Writes JSON text indented by two spaces per level with "key" : value pairs and
// the keys of every object in byte order of their UTF-8 form, so the same value
// always gives the same bytes. Fails on numbers JSON cannot hold (NaN, infinity)
// instead of writing null, which would make the text unreadable as the same type.
namespace JsonPrettyWriter {
std::optional<QByteArray> write(const QJsonValue& value, QString* error = nullptr);
}
