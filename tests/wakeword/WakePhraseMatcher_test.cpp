#include "wakeword/WakePhraseMatcher.h"
#include "tests/support/TableTests.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    std::string name;
    QString transcript;
    std::optional<QString> candidate;
};

class WakePhraseMatchTest : public ::testing::TestWithParam<MatchCase> {
protected:
    WakePhraseMatcher matcher{QLocale(QLocale::German, QLocale::Switzerland)};
};

} // namespace

TEST_P(WakePhraseMatchTest, FindsTheFirstCandidate)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(matcher.firstMatch(matcher.normalize("hey vorni"), c.transcript), c.candidate);
}

INSTANTIATE_TEST_SUITE_P(
    Transcripts, WakePhraseMatchTest,
    ::testing::Values(MatchCase{"comma_stays_and_breaks_the_phrase", "Hey, Vorni!", std::nullopt},
                      MatchCase{"phrase_then_more_words", "Hey Vorni, schreib", QString("hey vorni")},
                      MatchCase{"joined", "heyvorni", QString("heyvorni")},
                      MatchCase{"hai_variant", "hai vorni", QString("hai vorni")},
                      MatchCase{"no_word_boundaries", "they vorni", QString("hey vorni")},
                      MatchCase{"case_diacritics_and_blanks_folded", "  HEY \n\t VÖRNI ", QString("hey vorni")},
                      MatchCase{"vurny_joined", "ok heyvurny", QString("heyvurny")},
                      MatchCase{"two_replacements_are_not_a_candidate", "hay vorny", std::nullopt},
                      MatchCase{"other_speech", "go forward ten meters", std::nullopt}),
    CaseName{});

TEST(WakePhraseCandidatesTest, TenVariantsInOrder)
{
    const WakePhraseMatcher matcher(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(matcher.candidates("hey vorni"),
              (QStringList{"hey vorni", "heyvorni", "hey vorny", "heyvorny", "hey vurny", "heyvurny", "hay vorni",
                           "hayvorni", "hai vorni", "haivorni"}));
    // Without "vorni" or "hey" the variants repeat the phrase; duplicates are kept.
    EXPECT_EQ(matcher.candidates("go forward"),
              (QStringList{"go forward", "goforward", "go forward", "goforward", "go forward", "goforward",
                           "go forward", "goforward", "go forward", "goforward"}));
    // A phrase of blanks only has no candidates.
    EXPECT_TRUE(matcher.candidates(matcher.normalize("   ")).isEmpty());
}
