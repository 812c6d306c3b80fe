#include "platform/linux/sphinx/PhoneMatch.h"
#include "tests/support/TableTests.h"

#include <gtest/gtest.h>

namespace {

struct DistanceCase {
    std::string name;
    QString phrase;
    QString heard;
    double distance;
};

QStringList phones(const QString& text) { return text.split(' ', Qt::SkipEmptyParts); }

class PhoneMatchTest : public ::testing::TestWithParam<DistanceCase> {};

} // namespace

TEST_P(PhoneMatchTest, DistanceToTheClosestStretchHeard)
{
    const DistanceCase& c = GetParam();
    EXPECT_DOUBLE_EQ(PhoneMatch::distanceWithin(phones(c.phrase), phones(c.heard)), c.distance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneMatchTest,
    ::testing::Values(
        DistanceCase{"exact", "HH EY F AO R N IY", "HH EY F AO R N IY", 0},
        // Words around the phrase cost nothing ("okay hey vorni please").
        DistanceCase{"inside_other_words", "HH EY F AO R N IY", "OW K EY HH EY F AO R N IY P L IY Z", 0},
        // "hey barney": B is no F; AA is a similar vowel to AO.
        DistanceCase{"hey_barney", "HH EY F AO R N IY", "HH EY B AA R N IY", 1.5},
        // The phrase in noise, as the phone decoder hears it: h lost, V for F, EY for IY.
        DistanceCase{"blurred_in_noise", "HH EY F AO R N IY", "D EY V AO R N EY", 2},
        DistanceCase{"h_lost_in_noise", "HH EY F AO R N IY", "EY F AO R N IY", 1.5},
        DistanceCase{"extra_sound_inside", "HH EY F AO R N IY", "HH EY F AO R AH N IY", 1},
        // The R after AO is heard as part of the vowel, or not at all.
        DistanceCase{"r_in_the_vowel", "HH EY F AO R N IY", "HH EY F AO N IY", 0.5},
        // Pink noise: h lost, V for F, the rounded OY for AO, the R in the vowel.
        DistanceCase{"rounded_vowel_in_noise", "HH EY F AO R N IY", "EY V OY N IY", 3},
        // An R that begins a syllable is a sound of its own.
        DistanceCase{"r_before_a_vowel_counts", "R AO K", "AO K", 1.5},
        // "four queen": "hey" not heard at all, "queen" no "ni".
        DistanceCase{"four_queen", "HH EY F AO R N IY", "F AO R K W IY N", 5},
        // "…for v…", which noisy speech often sounds like to the phone decoder.
        DistanceCase{"for_v", "HH EY F AO R N IY", "F AO ER V", 5.5},
        DistanceCase{"other_speech", "HH EY F AO R N IY", "M AE TH V G IY M", 5},
        DistanceCase{"nothing_heard", "HH EY F AO R N IY", "", 9.5},
        DistanceCase{"empty_phrase", "", "HH EY", 0}),
    CaseName{});
