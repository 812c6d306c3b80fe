#pragma once

#include <QString>

// Guesses a pronunciation in the US-English phone set of the PocketSphinx
// models (CMU phones such as "HH EY F AO R N IY") from a word's spelling, for
// words a dictionary lacks. Two small rule tables, picked by the locale's
// language: German spelling ("de", "gsw") and English spelling (all others).
//
// Each table maps letter groups to phones; the longest group that matches at
// the current position wins, some groups only at the start or end of a word.
// German: sch→SH, ch→HH, ei/ai/ey/ay→AY, eu/äu→OY, au→AW, ie→IY, v→F, w→V,
// z→T S, ö→ER, ü/y→UW/IY, a→AA, o→AO, u→UH, final i/e→IY/AH, …
// English: sh→SH, ch→CH, th→TH, ee/ea→IY, oo→UW, ai/ay/ey→EY, oy→OY, final
// i/y→IY, a→AE, e→EH, i→IH, o→AA, u→AH, …
// Doubled consonants count once; other characters (digits, punctuation) are skipped.
class LetterToPhoneRules {
public:
    enum class Spelling { english, german };

    static Spelling spellingFor(const QString& localeIdentifier);

    explicit LetterToPhoneRules(Spelling spelling);

    // Phones separated by single spaces; empty when the word has no letters.
    QString phonesFor(const QString& word) const;

private:
    Spelling spelling_;
};
