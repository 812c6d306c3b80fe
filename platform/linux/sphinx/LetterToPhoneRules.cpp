#include "platform/linux/sphinx/LetterToPhoneRules.h"

#include <QStringList>

#include <span>

namespace {

enum class Where { anywhere, start, end };

struct Rule {
    const char* letters;  // UTF-8, lower case
    Where where;
    const char* phones;   // empty: silent
};

// Longer groups are listed first; the first rule that matches wins.
constexpr Rule kGerman[] = {
    {"tsch", Where::anywhere, "CH"}, {"sch", Where::anywhere, "SH"},
    {"sp", Where::start, "SH P"},    {"st", Where::start, "SH T"},
    {"äu", Where::anywhere, "OY"},   {"eu", Where::anywhere, "OY"},
    {"ei", Where::anywhere, "AY"},   {"ai", Where::anywhere, "AY"},
    {"ey", Where::anywhere, "AY"},   {"ay", Where::anywhere, "AY"},
    {"au", Where::anywhere, "AW"},   {"ie", Where::anywhere, "IY"},
    {"aa", Where::anywhere, "AA"},   {"ah", Where::anywhere, "AA"},
    {"ee", Where::anywhere, "EY"},   {"eh", Where::anywhere, "EY"},
    {"oo", Where::anywhere, "OW"},   {"oh", Where::anywhere, "OW"},
    {"uh", Where::anywhere, "UW"},   {"ih", Where::anywhere, "IY"},
    {"er", Where::end, "ER"},        {"ch", Where::anywhere, "HH"},
    {"ck", Where::anywhere, "K"},    {"ph", Where::anywhere, "F"},
    {"th", Where::anywhere, "T"},    {"qu", Where::anywhere, "K V"},
    {"ng", Where::anywhere, "NG"},   {"nk", Where::anywhere, "NG K"},
    {"tz", Where::anywhere, "T S"},  {"ß", Where::anywhere, "S"},
    {"ä", Where::anywhere, "EH"},    {"ö", Where::anywhere, "ER"},
    {"ü", Where::anywhere, "UW"},    {"a", Where::anywhere, "AA"},
    {"e", Where::end, "AH"},         {"e", Where::anywhere, "EH"},
    {"i", Where::end, "IY"},         {"i", Where::anywhere, "IH"},
    {"o", Where::anywhere, "AO"},    {"u", Where::anywhere, "UH"},
    {"y", Where::anywhere, "IY"},    {"b", Where::anywhere, "B"},
    {"c", Where::anywhere, "K"},     {"d", Where::anywhere, "D"},
    {"f", Where::anywhere, "F"},     {"g", Where::anywhere, "G"},
    {"h", Where::anywhere, "HH"},    {"j", Where::anywhere, "Y"},
    {"k", Where::anywhere, "K"},     {"l", Where::anywhere, "L"},
    {"m", Where::anywhere, "M"},     {"n", Where::anywhere, "N"},
    {"p", Where::anywhere, "P"},     {"r", Where::anywhere, "R"},
    {"s", Where::start, "Z"},        {"s", Where::anywhere, "S"},
    {"t", Where::anywhere, "T"},     {"v", Where::anywhere, "F"},
    {"w", Where::anywhere, "V"},     {"x", Where::anywhere, "K S"},
    {"z", Where::anywhere, "T S"},
};

constexpr Rule kEnglish[] = {
    {"tch", Where::anywhere, "CH"}, {"sh", Where::anywhere, "SH"},
    {"ch", Where::anywhere, "CH"},  {"th", Where::anywhere, "TH"},
    {"ph", Where::anywhere, "F"},   {"wh", Where::anywhere, "W"},
    {"ck", Where::anywhere, "K"},   {"ng", Where::anywhere, "NG"},
    {"qu", Where::anywhere, "K W"}, {"gh", Where::anywhere, "G"},
    {"ee", Where::anywhere, "IY"},  {"ea", Where::anywhere, "IY"},
    {"oo", Where::anywhere, "UW"},  {"ou", Where::anywhere, "AW"},
    {"ow", Where::anywhere, "OW"},  {"ai", Where::anywhere, "EY"},
    {"ay", Where::anywhere, "EY"},  {"ey", Where::anywhere, "EY"},
    {"oi", Where::anywhere, "OY"},  {"oy", Where::anywhere, "OY"},
    {"au", Where::anywhere, "AO"},  {"aw", Where::anywhere, "AO"},
    {"ar", Where::anywhere, "AA R"}, {"or", Where::anywhere, "AO R"},
    {"er", Where::anywhere, "ER"},  {"ir", Where::anywhere, "ER"},
    {"ur", Where::anywhere, "ER"},  {"ce", Where::anywhere, "S EH"},
    {"ci", Where::anywhere, "S IH"}, {"a", Where::anywhere, "AE"},
    {"e", Where::end, ""},          {"e", Where::anywhere, "EH"},
    {"i", Where::end, "IY"},        {"i", Where::anywhere, "IH"},
    {"o", Where::end, "OW"},        {"o", Where::anywhere, "AA"},
    {"u", Where::anywhere, "AH"},   {"y", Where::start, "Y"},
    {"y", Where::anywhere, "IY"},   {"b", Where::anywhere, "B"},
    {"c", Where::anywhere, "K"},    {"d", Where::anywhere, "D"},
    {"f", Where::anywhere, "F"},    {"g", Where::anywhere, "G"},
    {"h", Where::anywhere, "HH"},   {"j", Where::anywhere, "JH"},
    {"k", Where::anywhere, "K"},    {"l", Where::anywhere, "L"},
    {"m", Where::anywhere, "M"},    {"n", Where::anywhere, "N"},
    {"p", Where::anywhere, "P"},    {"q", Where::anywhere, "K"},
    {"r", Where::anywhere, "R"},    {"s", Where::anywhere, "S"},
    {"t", Where::anywhere, "T"},    {"v", Where::anywhere, "V"},
    {"w", Where::anywhere, "W"},    {"x", Where::anywhere, "K S"},
    {"z", Where::anywhere, "Z"},
};

bool isVowelLetter(QChar ch)
{
    return QStringLiteral("aeiouyäöü").contains(ch);
}

} // namespace

LetterToPhoneRules::Spelling LetterToPhoneRules::spellingFor(const QString& localeIdentifier)
{
    const QString language = localeIdentifier.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    return language == QLatin1String("de") || language == QLatin1String("gsw") ? Spelling::german : Spelling::english;
}

LetterToPhoneRules::LetterToPhoneRules(Spelling spelling)
    : spelling_(spelling)
{
}

QString LetterToPhoneRules::phonesFor(const QString& word) const
{
    // Letters only, lower case; a doubled consonant sounds once.
    QString letters;
    for (QChar ch : word.toLower()) {
        if (!ch.isLetter())
            continue;
        if (!QStringLiteral("äöüß").contains(ch))
            ch = QString(ch).normalized(QString::NormalizationForm_D).front();  // é → e
        if (!letters.isEmpty() && letters.back() == ch && !isVowelLetter(ch))
            continue;
        letters.append(ch);
    }

    const std::span<const Rule> rules = spelling_ == Spelling::german ? std::span<const Rule>(kGerman)
                                                                        : std::span<const Rule>(kEnglish);
    QStringList phones;
    qsizetype at = 0;
    while (at < letters.size()) {
        const Rule* match = nullptr;
        qsizetype length = 0;
        for (const Rule& rule : rules) {
            const QString group = QString::fromUtf8(rule.letters);
            if (!QStringView(letters).mid(at).startsWith(group))
                continue;
            if (rule.where == Where::start && at != 0)
                continue;
            if (rule.where == Where::end && at + group.size() != letters.size())
                continue;
            match = &rule;
            length = group.size();
            break;
        }
        if (!match) {
            ++at;  // a letter no table knows (e.g. "é" after folding failed)
            continue;
        }
        if (*match->phones)
            phones.append(QString::fromLatin1(match->phones));
        at += length;
    }
    return phones.join(QLatin1Char(' '));
}
