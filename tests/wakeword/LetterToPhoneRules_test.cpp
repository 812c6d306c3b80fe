#include "platform/linux/sphinx/LetterToPhoneRules.h"
#include "tests/support/TableTests.h"

#include <gtest/gtest.h>

namespace {

struct PhoneCase {
    std::string name;
    LetterToPhoneRules::Spelling spelling;
    QString word;
    QString phones;
};

using S = LetterToPhoneRules::Spelling;

class LetterToPhoneTest : public ::testing::TestWithParam<PhoneCase> {};

} // namespace

TEST_P(LetterToPhoneTest, Spells)
{
    const PhoneCase& c = GetParam();
    EXPECT_EQ(LetterToPhoneRules(c.spelling).phonesFor(c.word), c.phones);
}

INSTANTIATE_TEST_SUITE_P(
    Words, LetterToPhoneTest,
    ::testing::Values(PhoneCase{"german_vorni", S::german, "vorni", "F AO R N IY"},
                      PhoneCase{"german_heyvorni", S::german, "heyvorni", "HH AY F AO R N IY"},
                      PhoneCase{"german_hai", S::german, "hai", "HH AY"},
                      PhoneCase{"german_umlaut_and_case", S::german, "Vörni", "F ER R N IY"},
                      PhoneCase{"german_sch_ei_final_e", S::german, "schreibe", "SH R AY B AH"},
                      PhoneCase{"german_st_at_start_only", S::german, "stift", "SH T IH F T"},
                      PhoneCase{"german_doubled_consonant", S::german, "komm", "K AO M"},
                      PhoneCase{"german_w_z", S::german, "witz", "V IH T S"},
                      PhoneCase{"english_vorni", S::english, "vorni", "V AO R N IY"},
                      PhoneCase{"english_vurny", S::english, "vurny", "V ER N IY"},
                      PhoneCase{"english_final_e_silent", S::english, "make", "M AE K"},
                      PhoneCase{"english_sh_ee", S::english, "sheet", "SH IY T"},
                      PhoneCase{"accent_folded", S::english, "café", "K AE F"},
                      PhoneCase{"punctuation_skipped", S::english, "vorni!", "V AO R N IY"},
                      PhoneCase{"no_letters", S::english, "42", ""}),
    CaseName{});

TEST(LetterToPhoneSpellingTest, GermanForGermanAndSwissGerman)
{
    EXPECT_EQ(LetterToPhoneRules::spellingFor("de-DE"), S::german);
    EXPECT_EQ(LetterToPhoneRules::spellingFor("de_CH"), S::german);
    EXPECT_EQ(LetterToPhoneRules::spellingFor("gsw"), S::german);
    EXPECT_EQ(LetterToPhoneRules::spellingFor("en-US"), S::english);
    EXPECT_EQ(LetterToPhoneRules::spellingFor("fr-FR"), S::english);
}
