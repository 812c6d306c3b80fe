#pragma once

#include <QString>

#include <optional>

// What one Realtime session does: transcribe speech in a language, or
// translate it live into a target language.
struct RealtimeMode {
    enum class Kind { transcribe, translate };

    Kind kind = Kind::transcribe;
    QString language;                       // transcribe: "de", "en", "de-CH", ...
    std::optional<QString> sourceLanguage;  // translate: not sent to the service
    QString targetLanguage;                 // translate

    static RealtimeMode transcribe(const QString& language) { return {Kind::transcribe, language, std::nullopt, {}}; }
    static RealtimeMode translate(std::optional<QString> source, const QString& target)
    {
        return {Kind::translate, {}, std::move(source), target};
    }
    bool isTranslate() const { return kind == Kind::translate; }
    // For the log: "transcribe(de)", "translate(auto->en)".
    QString description() const
    {
        if (kind == Kind::transcribe)
            return QStringLiteral("transcribe(%1)").arg(language);
        return QStringLiteral("translate(%1->%2)").arg(sourceLanguage.value_or(QStringLiteral("auto")), targetLanguage);
    }
    bool operator==(const RealtimeMode&) const = default;
};
