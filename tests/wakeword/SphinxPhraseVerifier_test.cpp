#include "platform/linux/sphinx/SphinxModel.h"
#include "platform/linux/sphinx/SphinxPhraseVerifier.h"
#include "platform/linux/sphinx/SphinxTuning.h"
#include "tests/support/SpeechSamples.h"

#include <gtest/gtest.h>

namespace {

const QStringList kGoForward = QString("G OW F AO R W ER D").split(' ');
const QStringList kComputer = QString("K AH M P Y UW T ER").split(' ');

SphinxPhraseVerifier::Files englishFiles()
{
    const auto model = SphinxModel::locate("en-US", "/nonexistent", SphinxModel::defaultUSEnglishDir());
    return model ? SphinxPhraseVerifier::Files{model->acousticModel, model->phoneLanguageModel}
                 : SphinxPhraseVerifier::Files{};
}

// The start of "go forward ten meters", as long as a judged window.
std::vector<int16_t> goForwardWindow()
{
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());
    return audio ? SpeechSamples::pcm16(*audio, size_t(SphinxPhraseVerifier::kWindowSeconds * 16000))
                 : std::vector<int16_t>{};
}

} // namespace

TEST(SphinxPhraseVerifierTest, ConfirmsThePhraseSpokenAndNoOtherOnTheSameAudio)
{
    const std::vector<int16_t> audio = goForwardWindow();
    if (audio.empty() || englishFiles().phoneLanguageModel.isEmpty())
        GTEST_SKIP() << "pocketsphinx-testdata or the US-English model is not installed";
    SphinxPhraseVerifier verifier(englishFiles(), SphinxTuning{}.verifyMaxDistanceShare);
    verifier.startLoading();

    const auto spoken = verifier.judge(audio.data(), audio.size(), {kGoForward});
    const auto other = verifier.judge(audio.data(), audio.size(), {kComputer});
    // Silence has no sounds of speech at all.
    const std::vector<int16_t> silence(16000, 0);
    const auto quiet = verifier.judge(silence.data(), silence.size(), {kGoForward});

    EXPECT_EQ(spoken.verdict, SphinxPhraseVerifier::Verdict::confirmed) << spoken.heard.toStdString();
    EXPECT_TRUE(spoken.heard.contains("F AO")) << spoken.heard.toStdString();
    EXPECT_EQ(other.verdict, SphinxPhraseVerifier::Verdict::rejected) << other.heard.toStdString();
    EXPECT_EQ(quiet.verdict, SphinxPhraseVerifier::Verdict::rejected) << quiet.heard.toStdString();
}

TEST(SphinxPhraseVerifierTest, AModelThatDoesNotLoadGivesNoJudgementAndSaysWhy)
{
    SphinxPhraseVerifier verifier({"/nonexistent/acoustic", "/nonexistent/phones.lm.bin"}, 0.5);
    const std::vector<int16_t> silence(16000, 0);

    // Not started on purpose: judging starts the load itself.
    const auto first = verifier.judge(silence.data(), silence.size(), {kGoForward});
    const auto second = verifier.judge(silence.data(), silence.size(), {kGoForward});

    EXPECT_EQ(first.verdict, SphinxPhraseVerifier::Verdict::unavailable);
    EXPECT_TRUE(first.heard.contains("/nonexistent/acoustic")) << first.heard.toStdString();
    EXPECT_EQ(second.verdict, SphinxPhraseVerifier::Verdict::unavailable);
    EXPECT_EQ(second.heard, first.heard);
}
