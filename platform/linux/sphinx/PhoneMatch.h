#pragma once

#include <QStringList>

// How far a phrase's phones are from what was heard: the cheapest insertions,
// deletions and substitutions that turn some contiguous stretch of `heard`
// into `phrase` (the sounds heard around the phrase cost nothing). Each edit
// costs 1, except a substitution by a similar sound (F for V, AA for AO, IY
// for EY, N for M ...), which costs kSimilarSubstitution: noise and speakers
// blur those first.
namespace PhoneMatch {
constexpr double kSimilarSubstitution = 0.5;
double distanceWithin(const QStringList& phrase, const QStringList& heard);
}
