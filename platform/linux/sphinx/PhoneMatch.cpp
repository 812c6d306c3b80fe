#include "platform/linux/sphinx/PhoneMatch.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Groups of the US-English phone set that noise and speakers confuse.
const QList<QStringList>& similarSounds()
{
    static const QList<QStringList> groups = {
        {"AA", "AO", "AH", "ER"}, {"IY", "IH", "EY", "EH", "Y"}, {"UW", "UH", "OW"}, {"AE", "AY", "AW", "OY"},
        {"F", "V", "TH", "DH"},   {"S", "Z", "SH", "ZH"},        {"M", "N", "NG"},   {"P", "B"},
        {"T", "D"},               {"K", "G"},                    {"R", "ER"},        {"CH", "JH"},
        {"AO", "OW", "OY", "UH"},  // rounded back vowels: noise turns the AO of "for" into these
    };
    return groups;
}

bool areSimilar(const QString& a, const QString& b)
{
    static const QHash<QString, QList<int>> groupsOf = [] {
        QHash<QString, QList<int>> result;
        for (qsizetype group = 0; group < similarSounds().size(); ++group) {
            for (const QString& phone : similarSounds()[group])
                result[phone].append(int(group));
        }
        return result;
    }();
    const QList<int> first = groupsOf.value(a);
    const QList<int> second = groupsOf.value(b);
    return std::any_of(first.begin(), first.end(), [&](int group) { return second.contains(group); });
}

double substitution(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    return areSimilar(a, b) ? PhoneMatch::kSimilarSubstitution : 1;
}

bool isVowel(const QString& phone)
{
    static const QStringList vowels = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER",
                                       "EY", "IH", "IY", "OW", "OY", "UH", "UW"};
    return vowels.contains(phone);
}

double missing(const QStringList& phrase, qsizetype index)
{
    const bool colouringR = phrase[index] == QLatin1String("R") && index > 0 && isVowel(phrase[index - 1]);
    return colouringR ? PhoneMatch::kMissingColouringR : PhoneMatch::kMissing;
}

} // namespace

double PhoneMatch::distanceWithin(const QStringList& phrase, const QStringList& heard)
{
    // Edit distance with a free start and end in `heard`: row 0 is all zeros and
    // the answer is the smallest value of the last row. Moving down a row without
    // taking a heard sound leaves a phrase sound unheard.
    std::vector<double> previous(size_t(heard.size()) + 1, 0);
    std::vector<double> current(previous.size());
    for (qsizetype i = 1; i <= phrase.size(); ++i) {
        const double notHeard = missing(phrase, i - 1);
        current[0] = previous[0] + notHeard;
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            current[size_t(j)] = std::min({previous[size_t(j - 1)] + substitution(phrase[i - 1], heard[j - 1]),
                                           previous[size_t(j)] + notHeard, current[size_t(j - 1)] + 1});
        }
        std::swap(previous, current);
    }
    return *std::min_element(previous.begin(), previous.end());
}
