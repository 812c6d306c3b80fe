#include "settings/QuickAction.h"

#include "common/UuidText.h"

#include <QJsonDocument>

QuickAction QuickAction::make(const QString& name, const QString& prompt)
{
    return QuickAction{QUuid::createUuid(), name, prompt};
}

QJsonObject QuickAction::toJson() const
{
    return QJsonObject{{"id", uuidText(id)}, {"name", name}, {"prompt", prompt}};
}

std::optional<QuickAction> QuickAction::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value("id");
    const QJsonValue name = object.value("name");
    const QJsonValue prompt = object.value("prompt");
    if (!id.isString() || !name.isString() || !prompt.isString())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    if (uuid.isNull())
        return std::nullopt;
    return QuickAction{uuid, name.toString(), prompt.toString()};
}

namespace QuickActions {

QuickActionList defaults()
{
    return {
        QuickAction::make("Commit & Push", "Bitte commiten und pushen auf GitHub."),
        QuickAction::make("Security Check",
                          QString::fromUtf8("Bitte überprüfe den Code auf Sicherheitslücken und potenzielle Schwachstellen.")),
        QuickAction::make("Code Review", "Bitte mache ein Code Review und gib mir Feedback."),
        QuickAction::make("Tests schreiben", QString::fromUtf8("Bitte schreibe Tests für den aktuellen Code.")),
        QuickAction::make("Refactoring", QString::fromUtf8("Bitte refactore diesen Code für bessere Lesbarkeit.")),
        QuickAction::make("Create PR", "Bitte erstelle einen Pull Request mit einer guten Beschreibung."),
    };
}

QByteArray encode(const QuickActionList& actions)
{
    QJsonArray array;
    for (const QuickAction& action : actions)
        array.append(action.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QuickActionList> decode(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QuickActionList actions;
    for (const QJsonValue& value : document.array()) {
        auto action = QuickAction::fromJson(value);
        if (!action)
            return std::nullopt;
        actions.append(*action);
    }
    return actions;
}

} // namespace QuickActions
