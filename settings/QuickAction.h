#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A named prompt the user can fire from the recording window.
struct QuickAction {
    QUuid id;
    QString name;
    QString prompt;

    static QuickAction make(const QString& name, const QString& prompt);

    QJsonObject toJson() const;
    static std::optional<QuickAction> fromJson(const QJsonValue& value);

    bool operator==(const QuickAction&) const = default;
};

using QuickActionList = QList<QuickAction>;

namespace QuickActions {
QuickActionList defaults();
QByteArray encode(const QuickActionList& actions);
// Empty optional when the data is not a JSON array of complete actions.
std::optional<QuickActionList> decode(const QByteArray& data);
} // namespace QuickActions
