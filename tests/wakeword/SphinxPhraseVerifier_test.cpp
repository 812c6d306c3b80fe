#include "platform/linux/sphinx/SphinxModel.h"
#include "platform/linux/sphinx/SphinxNoiseSuppressor.h"
#include "platform/linux/sphinx/SphinxPhraseVerifier.h"
#include "platform/linux/sphinx/SphinxTuning.h"
#include "platform/linux/sphinx/SphinxWordVerifier.h"
#include "tests/support/SpeechSamples.h"

#include <gtest/gtest.h>

namespace {

const QStringList kGoForward = QString("G OW F AO R W ER D").split(' ');
const QStringList kComputer = QString("K AH M P Y UW T ER").split(' ');

SphinxPhraseVerifier::Files englishFiles()
{
    const auto model = SphinxModel::locate("en-US", "/nonexistent", SphinxModel::defaultUSEnglishDir());
    return model ? SphinxPhraseVerifier::Files{model->acousticModel, model->phoneLanguageModel, model->dictionary,
                                               model->checkLanguageModel}
                 : SphinxPhraseVerifier::Files{};
}

// The start of "go forward ten meters", as long as a judged window.
std::vector<int16_t> goForwardWindow()
{
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());
    return audio ? SpeechSamples::pcm16(*audio, size_t(SphinxPhraseVerifier::kWindowSeconds * 16000))
                 : std::vector<int16_t>{};
}

std::vector<int16_t> cleaned(const std::vector<int16_t>& audio)
{
    std::vector<int16_t> result;
    SphinxNoiseSuppressor().process(audio.data(), audio.size(), result);
    return result;
}

SphinxPhraseVerifier::Hearing hearing(const std::vector<int16_t>& audio) { return {audio.data(), audio.size()}; }

} // namespace

TEST(SphinxPhraseVerifierTest, ConfirmsThePhraseSpokenAndNoOtherOnTheSameAudio)
{
    const std::vector<int16_t> audio = goForwardWindow();
    if (audio.empty() || englishFiles().phoneLanguageModel.isEmpty())
        GTEST_SKIP() << "pocketsphinx-testdata or the US-English model is not installed";
    SphinxPhraseVerifier verifier(englishFiles(), SphinxTuning{});
    verifier.startLoading();

    const std::vector<int16_t> withoutNoise = cleaned(audio);
    const auto spoken = verifier.judge(hearing(audio), hearing(withoutNoise), {kGoForward});
    const auto other = verifier.judge(hearing(audio), hearing(withoutNoise), {kComputer});
    // Silence has no sounds of speech at all.
    const std::vector<int16_t> silence(16000, 0);
    const auto quiet = verifier.judge(hearing(silence), hearing(cleaned(silence)), {kGoForward});

    EXPECT_EQ(spoken.verdict, SphinxPhraseVerifier::Verdict::confirmed) << spoken.heard.toStdString();
    EXPECT_TRUE(spoken.heard.contains("F AO")) << spoken.heard.toStdString();
    EXPECT_TRUE(spoken.heard.contains("; cleaned: ")) << spoken.heard.toStdString();
    EXPECT_EQ(other.verdict, SphinxPhraseVerifier::Verdict::rejected) << other.heard.toStdString();
    EXPECT_EQ(quiet.verdict, SphinxPhraseVerifier::Verdict::rejected) << quiet.heard.toStdString();
}

// Both hearings count: a phrase heard only as recorded or only cleaned does
// not stand; without a cleaned hearing the recorded one decides alone.
TEST(SphinxPhraseVerifierTest, ThePhraseMustBeHeardAsRecordedAndCleaned)
{
    const std::vector<int16_t> audio = goForwardWindow();
    if (audio.empty() || englishFiles().phoneLanguageModel.isEmpty())
        GTEST_SKIP() << "pocketsphinx-testdata or the US-English model is not installed";
    SphinxPhraseVerifier verifier(englishFiles(), SphinxTuning{});
    const std::vector<int16_t> silence(audio.size(), 0);
    struct Case {
        const char* name;
        SphinxPhraseVerifier::Hearing recorded;
        SphinxPhraseVerifier::Hearing cleaned;
        SphinxPhraseVerifier::Verdict verdict;
    };
    const std::vector<int16_t> withoutNoise = cleaned(audio);
    const Case cases[] = {
        {"only as recorded", hearing(audio), hearing(silence), SphinxPhraseVerifier::Verdict::rejected},
        {"only cleaned", hearing(silence), hearing(withoutNoise), SphinxPhraseVerifier::Verdict::rejected},
        {"recorded, nothing cleaned", hearing(audio), {}, SphinxPhraseVerifier::Verdict::confirmed},
        {"silence, nothing cleaned", hearing(silence), {}, SphinxPhraseVerifier::Verdict::rejected},
    };
    for (const Case& c : cases) {
        const auto judgement = verifier.judge(c.recorded, c.cleaned, {kGoForward});
        EXPECT_EQ(judgement.verdict, c.verdict) << c.name << ": " << judgement.heard.toStdString();
    }
}

TEST(SphinxPhraseVerifierTest, AModelThatDoesNotLoadGivesNoJudgementAndSaysWhy)
{
    SphinxPhraseVerifier verifier({"/nonexistent/acoustic", "/nonexistent/phones.lm.bin", "/nonexistent/words.dict",
                                   "/nonexistent/words.lm.bin"},
                                  SphinxTuning{});
    const std::vector<int16_t> silence(16000, 0);

    // Not started on purpose: judging starts the load itself.
    const auto first = verifier.judge(hearing(silence), hearing(silence), {kGoForward});
    const auto second = verifier.judge(hearing(silence), hearing(silence), {kGoForward});

    EXPECT_EQ(first.verdict, SphinxPhraseVerifier::Verdict::unavailable);
    EXPECT_TRUE(first.heard.contains("/nonexistent/acoustic")) << first.heard.toStdString();
    EXPECT_EQ(second.verdict, SphinxPhraseVerifier::Verdict::unavailable);
    EXPECT_EQ(second.heard, first.heard);
}

// Sounds near the phrase but not near enough to decide alone are put to the
// word decoder. Here every phrase is in that band (sure at 0, the sounds'
// limit far away), so the words decide: the phrase stands when it is among
// the words heard, cleaned or as recorded. Without a language model, or with
// one that does not load, the sounds alone decide at the usual limit.
TEST(SphinxPhraseVerifierTest, BetweenSureAndFarTheWordsDecide)
{
    const std::vector<int16_t> audio = goForwardWindow();
    const SphinxPhraseVerifier::Files files = englishFiles();
    if (audio.empty() || files.phoneLanguageModel.isEmpty() || files.languageModel.isEmpty())
        GTEST_SKIP() << "pocketsphinx-testdata or the US-English model is not installed";
    SphinxTuning wordsDecide;
    wordsDecide.verifySureDistanceShare = 0;
    wordsDecide.verifyWordDistanceShare = 2;
    SphinxPhraseVerifier::Files withoutWords = files;
    withoutWords.languageModel.clear();
    SphinxPhraseVerifier::Files brokenWords = files;
    brokenWords.languageModel = QStringLiteral("/nonexistent/words.lm.bin");
    const std::vector<int16_t> withoutNoise = cleaned(audio);
    const std::vector<int16_t> silence(audio.size(), 0);
    // Near "go forward" but not what was said: the decoder weighs it and
    // settles on "go forward".
    const QStringList goForwaard = QString("G OW F AO R W AA R D").split(' ');
    struct Case {
        const char* name;
        SphinxPhraseVerifier::Files files;
        QStringList phrase;
        const std::vector<int16_t>& recorded;
        const std::vector<int16_t>& cleaned;
        SphinxPhraseVerifier::Verdict verdict;
        const char* heard;
    };
    const Case cases[] = {
        {"the phrase said", files, kGoForward, audio, withoutNoise, SphinxPhraseVerifier::Verdict::confirmed,
         "; words: <phrase>"},
        {"heard only as recorded", files, kGoForward, audio, silence, SphinxPhraseVerifier::Verdict::confirmed,
         "; words: ; recorded words: <phrase>"},
        {"another phrase", files, kComputer, audio, withoutNoise, SphinxPhraseVerifier::Verdict::rejected,
         "; words: go forward to; recorded words: go forward"},
        {"a phrase close to the words said", files, goForwaard, audio, withoutNoise,
         SphinxPhraseVerifier::Verdict::rejected, "; words: go forward to; recorded words: go forward"},
        {"no language model", withoutWords, kGoForward, audio, withoutNoise, SphinxPhraseVerifier::Verdict::confirmed,
         "; cleaned: "},
        {"a language model that does not load", brokenWords, kGoForward, audio, withoutNoise,
         SphinxPhraseVerifier::Verdict::confirmed, "; no word check: cannot load /nonexistent/words.lm.bin"},
    };
    for (const Case& c : cases) {
        SphinxPhraseVerifier verifier(c.files, wordsDecide);
        const auto judgement = verifier.judge(hearing(c.recorded), hearing(c.cleaned), {c.phrase});
        EXPECT_EQ(judgement.verdict, c.verdict) << c.name << ": " << judgement.heard.toStdString();
        EXPECT_TRUE(judgement.heard.contains(c.heard)) << c.name << ": " << judgement.heard.toStdString();
    }
}

// The wake phrase can change while the word decoder stays loaded: each phrase
// gets an entry of its own, and only the phrase asked about counts.
TEST(SphinxWordVerifierTest, HearsThePhraseAskedAboutAfterItChanged)
{
    const std::vector<int16_t> audio = goForwardWindow();
    const SphinxPhraseVerifier::Files files = englishFiles();
    if (audio.empty() || files.languageModel.isEmpty())
        GTEST_SKIP() << "pocketsphinx-testdata or the US-English model is not installed";
    QString error;
    const auto words =
        SphinxWordVerifier::load({files.acousticModel, files.dictionary, files.languageModel}, {kComputer}, &error);
    ASSERT_TRUE(words) << error.toStdString();

    QString heard;
    EXPECT_EQ(words->hears(audio.data(), audio.size(), {kComputer}, &heard, &error), false)
        << heard.toStdString() << error.toStdString();
    EXPECT_EQ(words->hears(audio.data(), audio.size(), {kGoForward}, &heard, &error), true)
        << heard.toStdString() << error.toStdString();
    EXPECT_TRUE(heard.startsWith("<phrase>")) << heard.toStdString();
    EXPECT_EQ(words->hears(audio.data(), audio.size(), {kComputer}, &heard, &error), false)
        << heard.toStdString() << error.toStdString();
    // The phrase asked about before does not take the place of the words said.
    EXPECT_TRUE(heard.startsWith("go forward")) << heard.toStdString();

    // Sounds the model does not have cannot be taken in.
    EXPECT_FALSE(words->hears(audio.data(), audio.size(), {QStringList{"XX", "YY"}}, &heard, &error).has_value());
    EXPECT_TRUE(error.contains("XX YY")) << error.toStdString();
}
