#include "wakeword/WakePhraseMatcher.h"

WakePhraseMatcher::WakePhraseMatcher(QLocale userLocale)
    : locale_(std::move(userLocale))
{
}

QString WakePhraseMatcher::normalize(const QString& text) const
{
    const QString decomposed = locale_.toLower(text).normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar ch : decomposed) {
        if (ch.category() != QChar::Mark_NonSpacing)
            folded.append(ch);
    }
    return folded.normalized(QString::NormalizationForm_C).simplified();
}

QStringList WakePhraseMatcher::candidates(const QString& normalizedPhrase) const
{
    const QString& p = normalizedPhrase;
    const QString q = QString(p).remove(QLatin1Char(' '));
    auto replaced = [](QString text, const char* from, const char* to) {
        return text.replace(QLatin1String(from), QLatin1String(to), Qt::CaseSensitive);
    };
    const QStringList raw = {
        p, q,
        replaced(p, "vorni", "vorny"), replaced(q, "vorni", "vorny"),
        replaced(p, "vorni", "vurny"), replaced(q, "vorni", "vurny"),
        replaced(p, "hey", "hay"),     replaced(q, "hey", "hay"),
        replaced(p, "hey", "hai"),     replaced(q, "hey", "hai"),
    };
    QStringList result;
    for (const QString& candidate : raw) {
        const QString normalized = normalize(candidate);
        if (!normalized.isEmpty())
            result.append(normalized);
    }
    return result;
}

std::optional<QString> WakePhraseMatcher::firstMatch(const QString& normalizedPhrase, const QString& transcript) const
{
    const QString normalized = normalize(transcript);
    for (const QString& candidate : candidates(normalizedPhrase)) {
        if (normalized.contains(candidate))
            return candidate;
    }
    return std::nullopt;
}
