#pragma once

#include <QStringList>

// How far a phrase's phones are from what was heard: the cheapest edits that
// turn some contiguous stretch of `heard` into `phrase` (the sounds heard
// around the phrase cost nothing). A sound heard that the phrase lacks, or
// one replaced by another, costs 1; a similar sound (F for V, AA for AO, IY
// for EY, N for M ...) costs kSimilarSubstitution, as noise and speakers blur
// those first; a sound of the phrase not heard at all costs kMissing, so a
// few sounds in common ("F AO" of "four") do not pass for the whole phrase.
// An R after a vowel mostly colours the vowel ("AO R" is heard as "AO" or
// "ER"): not hearing it costs only kMissingColouringR.
namespace PhoneMatch {
constexpr double kSimilarSubstitution = 0.5;
constexpr double kMissing = 1.5;
constexpr double kMissingColouringR = 0.5;
double distanceWithin(const QStringList& phrase, const QStringList& heard);
}
