#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// Finds the wake phrase in a transcript: both are normalised (case and
// diacritics folded by the user's locale, blanks collapsed, punctuation kept)
// and the transcript must contain one of the phrase's spelling variants as a
// plain substring (no word boundaries: "they vorni" contains "hey vorni").
class WakePhraseMatcher {
public:
    explicit WakePhraseMatcher(QLocale userLocale = QLocale::system());

    QString normalize(const QString& text) const;
    // The ten variants, in order, of an already normalised phrase; empty ones dropped, duplicates kept.
    QStringList candidates(const QString& normalizedPhrase) const;
    // The first candidate contained in the normalised transcript.
    std::optional<QString> firstMatch(const QString& normalizedPhrase, const QString& transcript) const;

private:
    QLocale locale_;
};
