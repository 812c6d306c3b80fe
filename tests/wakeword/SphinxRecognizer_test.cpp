#include "platform/linux/sphinx/SphinxDecoder.h"
#include "platform/linux/sphinx/SphinxModel.h"
#include "platform/linux/sphinx/SphinxRecognizerFactory.h"
#include "platform/linux/sphinx/SphinxSpeechRecognizer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TableTests.h"
#include "tests/support/SpeechSamples.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QStringList kWakeCandidates = {"hey vorni", "heyvorni", "hey vorny", "heyvorny", "hey vurny",
                                     "heyvurny",  "hay vorni", "hayvorni", "hai vorni", "haivorni"};

struct Heard {
    double seconds = 0;  // audio fed when the report arrived
    QString transcript;
    bool isFinal = false;
};

struct Recognition {
    std::vector<Heard> transcripts;
    std::vector<SpeechRecognitionError> errors;
};

SphinxRecognizerFactory::Paths pathsWithoutUserFiles(const QTemporaryDir& dir)
{
    auto paths = SphinxRecognizerFactory::defaultPaths();
    paths.modelsDir = dir.filePath("models");
    paths.userDictionary = dir.filePath("pronunciations.dict");
    return paths;
}

// Feeds the samples in 1024-frame buffers, letting queued reports arrive after each.
Recognition recognise(SpeechRecognizer& recognizer, const WavFile& audio, const QStringList& phrases, bool endAudio = true)
{
    Recognition run;
    double seconds = 0;
    auto request = recognizer.createRequest({true, true, phrases});
    auto task = recognizer.startTask(request, [&](const auto& result, const auto& error) {
        if (result)
            run.transcripts.push_back({seconds, result->transcript, result->isFinal});
        if (error)
            run.errors.push_back(*error);
    });
    const qsizetype frames = audio.frameCount();
    const int channels = audio.format.channelCount;
    for (qsizetype first = 0; first < frames; first += 1024) {
        const qsizetype count = std::min<qsizetype>(1024, frames - first);
        request->append(AudioBuffer{audio.samples.data() + first * channels, count, audio.format});
        seconds = double(first + count) / audio.format.sampleRate;
        QCoreApplication::processEvents();
    }
    if (endAudio)
        request->endAudio();
    QCoreApplication::processEvents();
    return run;
}

qsizetype occurrences(const QString& text, const QString& phrase) { return text.count(phrase); }

class SphinxRecognizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(SpeechSamples::goForward()))
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    }

    static std::shared_ptr<SphinxDecoder> loadDecoder(const SphinxModel& model)
    {
        QString error;
        std::shared_ptr<SphinxDecoder> decoder = SphinxDecoder::load(model, &error);
        EXPECT_TRUE(decoder) << error.toStdString();
        return decoder;
    }

    QTemporaryDir dir;
    SphinxRecognizerFactory factory{pathsWithoutUserFiles(dir)};
};

} // namespace

TEST_F(SphinxRecognizerTest, SpotsGoForwardOnceNearTheStart)
{
    auto recognizer = factory.createRecognizer("en-US");
    ASSERT_TRUE(recognizer);
    EXPECT_TRUE(recognizer->isAvailable());
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());
    ASSERT_TRUE(audio);

    const Recognition run = recognise(*recognizer, *audio, {"go forward", "goforward"});

    EXPECT_TRUE(run.errors.empty());
    ASSERT_FALSE(run.transcripts.empty());
    EXPECT_EQ(run.transcripts.front().transcript, "go forward");
    EXPECT_LT(run.transcripts.front().seconds, 2.5);
    EXPECT_EQ(occurrences(run.transcripts.back().transcript, "go forward"), 1) << run.transcripts.back().transcript.toStdString();
    EXPECT_TRUE(run.transcripts.back().isFinal);
}

TEST_F(SphinxRecognizerTest, ResamplesAndTakesChannelZero)
{
    // 48 kHz stereo with the speech on the left only: the converter must pick
    // channel 0 and resample it.
    const auto mono = SpeechSamples::load(SpeechSamples::goForward());
    ASSERT_TRUE(mono);
    WavFile stereo;
    stereo.format = AudioFormat{48000, 2};
    for (float sample : mono->samples) {
        for (int copy = 0; copy < 3; ++copy) {
            stereo.samples.push_back(sample);
            stereo.samples.push_back(0.0f);
        }
    }
    auto recognizer = factory.createRecognizer("en-US");
    ASSERT_TRUE(recognizer);

    const Recognition run = recognise(*recognizer, stereo, {"go forward"});

    ASSERT_FALSE(run.transcripts.empty());
    EXPECT_EQ(run.transcripts.back().transcript, "go forward");
}

// The recordings that never say the wake phrase in which it was heard, each
// with all that was reported.
QStringList wakeAlarms(SpeechRecognizer& recognizer)
{
    QStringList alarms;
    const QStringList files = SpeechSamples::unrelatedSpeech();
    EXPECT_EQ(files.size(), 10);
    for (const QString& file : files) {
        const auto audio = SpeechSamples::load(file);
        EXPECT_TRUE(audio) << file.toStdString();
        if (!audio)
            continue;
        const Recognition run = recognise(recognizer, *audio, kWakeCandidates);
        // The final report counts too: it must not bring back a phrase that was dropped.
        QStringList reports;
        for (const Heard& heard : run.transcripts)
            reports.append(heard.transcript);
        if (!reports.isEmpty())
            alarms.append(QFileInfo(file).fileName() + ": " + reports.join(" / "));
        for (const SpeechRecognitionError& error : run.errors)
            EXPECT_EQ(error.code, SpeechRecognitionErrorCode::noSpeechDetected) << error.description.toStdString();
    }
    return alarms;
}

TEST_F(SphinxRecognizerTest, WakePhraseIsNotHeardInUnrelatedSpeech)
{
    // de-DE has no model of its own: the US-English model spots the phrase and
    // its phone model checks what was spotted.
    auto recognizer = factory.createRecognizer("de-DE");
    ASSERT_TRUE(recognizer);
    const QStringList alarms = wakeAlarms(*recognizer);
    // "four queen of clubs" (cards/002) sounds like "(h)ey vorni" to the spotter
    // and, its sounds heard as "F AO ER K" and cleaned as "T F AO ER V", is as
    // close to it as many phrases said in noise: over these 34 seconds one alarm
    // may come, more may not.
    EXPECT_LE(alarms.size(), 1) << alarms.join(" | ").toStdString();
}

// A looser spotter finds more phrases in noise and raises more alarms in
// speech; the check is what takes those alarms away.
TEST_F(SphinxRecognizerTest, TheCheckTakesAwayTheAlarmsOfALooseSpotter)
{
    SphinxTuning loose;
    loose.thresholdScale = 1.2;
    SphinxTuning unchecked = loose;
    unchecked.verifyMaxDistanceShare = -1;
    SphinxRecognizerFactory checkedFactory(pathsWithoutUserFiles(dir), loose);
    SphinxRecognizerFactory uncheckedFactory(pathsWithoutUserFiles(dir), unchecked);
    auto checkedRecognizer = checkedFactory.createRecognizer("de-DE");
    auto uncheckedRecognizer = uncheckedFactory.createRecognizer("de-DE");
    ASSERT_TRUE(checkedRecognizer && uncheckedRecognizer);

    const QStringList checked = wakeAlarms(*checkedRecognizer);
    const QStringList alone = wakeAlarms(*uncheckedRecognizer);

    // Alone it hears the phrase four times in a sentence of Austen's (librivox/…-0890).
    const auto inAusten = [](const QStringList& alarms) { return alarms.join(" | ").contains("-0890.wav"); };
    EXPECT_TRUE(inAusten(alone)) << alone.join(" | ").toStdString();
    EXPECT_FALSE(inAusten(checked)) << checked.join(" | ").toStdString();
    EXPECT_LE(checked.size(), 1) << checked.join(" | ").toStdString();
}

TEST_F(SphinxRecognizerTest, ASpokenPhraseIsConfirmedWhateverTheLocale)
{
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());
    ASSERT_TRUE(audio);
    for (const char* locale : {"en-US", "de-DE"}) {
        auto recognizer = factory.createRecognizer(locale);
        ASSERT_TRUE(recognizer);
        LogCapture log;
        const Recognition run = recognise(*recognizer, *audio, {"go forward"});
        ASSERT_FALSE(run.transcripts.empty()) << locale;
        EXPECT_EQ(run.transcripts.front().transcript, "go forward") << locale;
        EXPECT_EQ(run.transcripts.back().transcript, "go forward") << locale;
        EXPECT_TRUE(run.transcripts.back().isFinal) << locale;
        // Heard as recorded and with the noise taken out.
        const QStringList checks = log.matching("spotted phrase confirmed; heard:");
        ASSERT_EQ(checks.size(), 1) << locale << log.output();
        EXPECT_TRUE(checks.front().contains("; cleaned: ")) << checks.front().toStdString();
    }
}

// A check that cannot be made (its model does not load) leaves the spotter to
// decide alone, as without a check, and says why in the log.
TEST_F(SphinxRecognizerTest, WhenTheCheckCannotBeMadeTheSpotterDecidesAlone)
{
    const auto model = SphinxModel::locate("en-US", dir.filePath("models"), SphinxModel::defaultUSEnglishDir());
    ASSERT_TRUE(model);
    const std::shared_ptr<SphinxDecoder> decoder = loadDecoder(*model);
    ASSERT_TRUE(decoder);
    auto broken = std::make_shared<SphinxPhraseVerifier>(
        SphinxPhraseVerifier::Files{dir.filePath("missing"), dir.filePath("missing.lm.bin"), {}, {}}, SphinxTuning{});
    SphinxSpeechRecognizer recognizer(*model, decoder, {}, {}, broken);
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());
    LogCapture log;

    const Recognition run = recognise(recognizer, *audio, {"go forward"});

    ASSERT_FALSE(run.transcripts.empty());
    EXPECT_EQ(run.transcripts.front().transcript, "go forward");
    EXPECT_EQ(log.matching("spotted phrase not checked").size(), 1) << log.output();
}

TEST_F(SphinxRecognizerTest, EndingSilentAudioReportsNoSpeech)
{
    auto recognizer = factory.createRecognizer("de-DE");
    ASSERT_TRUE(recognizer);
    WavFile silence;
    silence.format = AudioFormat{16000, 1};
    silence.samples.assign(16000, 0.0f);

    const Recognition run = recognise(*recognizer, silence, kWakeCandidates);

    EXPECT_TRUE(run.transcripts.empty());
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors.front().code, SpeechRecognitionErrorCode::noSpeechDetected);
}

TEST_F(SphinxRecognizerTest, LocaleWithoutLanguageModelOnlySpotsPhrases)
{
    auto recognizer = factory.createRecognizer("de-DE");
    ASSERT_TRUE(recognizer);
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());

    const Recognition run = recognise(*recognizer, *audio, {});

    EXPECT_TRUE(run.transcripts.empty());
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors.front().code, SpeechRecognitionErrorCode::phraseSetupFailed);
}

TEST_F(SphinxRecognizerTest, EnglishRecognisesFreeSpeechWithoutPhrases)
{
    auto recognizer = factory.createRecognizer("en-US");
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());

    const Recognition run = recognise(*recognizer, *audio, {});

    ASSERT_FALSE(run.transcripts.empty());
    EXPECT_EQ(run.transcripts.back().transcript, "go forward ten meters");
}

TEST_F(SphinxRecognizerTest, NothingArrivesAfterCancel)
{
    auto recognizer = factory.createRecognizer("en-US");
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());
    int reports = 0;
    auto request = recognizer->createRequest({true, true, {"go forward"}});
    auto task = recognizer->startTask(request, [&](const auto&, const auto&) { ++reports; });
    // All the audio is decoded before the queued reports could run; cancel drops them.
    for (qsizetype first = 0; first < audio->frameCount(); first += 1024)
        request->append(AudioBuffer{audio->samples.data() + first,
                                    std::min<qsizetype>(1024, audio->frameCount() - first), audio->format});
    task->cancel();
    request->endAudio();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 0);
}

TEST_F(SphinxRecognizerTest, NoRecognizerWithoutAnyModel)
{
    auto paths = pathsWithoutUserFiles(dir);
    paths.usEnglishDir = dir.filePath("missing");
    SphinxRecognizerFactory bare(paths);
    EXPECT_EQ(bare.createRecognizer("de-DE"), nullptr);
}

TEST_F(SphinxRecognizerTest, PhrasesAreSpottedOncePerPronunciationAndUserWordsWin)
{
    QString error;
    const auto model = SphinxModel::locate("de-DE", dir.filePath("models"), SphinxModel::defaultUSEnglishDir());
    ASSERT_TRUE(model);
    const std::shared_ptr<SphinxDecoder> decoder = loadDecoder(*model);
    ASSERT_TRUE(decoder);
    SphinxSpeechRecognizer recognizer(*model, decoder, {{"vorni", "B AO R N IY"}});

    auto lock = decoder->lock();
    const QStringList lines = recognizer.keyphraseLinesLocked(kWakeCandidates, &error);

    // "hey" and "hay" sound alike in the dictionary; "vorny" follows the German rules like "vorni" would.
    EXPECT_EQ(decoder->pronunciation("vorni"), "B AO R N IY");
    EXPECT_EQ(decoder->pronunciation("vorny"), "F AO R N IY");
    EXPECT_EQ(decoder->pronunciation("hai"), "HH AY");
    EXPECT_TRUE(lines.contains("hey vorni /1e-25/")) << lines.join(" | ").toStdString();
    EXPECT_FALSE(lines.contains("hay vorni /1e-25/")) << lines.join(" | ").toStdString();
    EXPECT_FALSE(lines.contains("heyvorni /1e-25/")) << lines.join(" | ").toStdString();
    EXPECT_EQ(decoder->pronunciation("heyvorni"), "HH EY B AO R N IY");
    QStringList distinct = lines;
    distinct.removeDuplicates();
    EXPECT_EQ(distinct.size(), lines.size());
}

TEST_F(SphinxRecognizerTest, ThePhraseAskedForIsAlsoSpottedWithoutItsH)
{
    QString error;
    const auto model = SphinxModel::locate("de-DE", dir.filePath("models"), SphinxModel::defaultUSEnglishDir());
    ASSERT_TRUE(model);
    const std::shared_ptr<SphinxDecoder> decoder = loadDecoder(*model);
    ASSERT_TRUE(decoder);
    SphinxTuning tuning;
    tuning.spotWithoutLeadingH = true;
    SphinxSpeechRecognizer recognizer(*model, decoder, {}, tuning);

    auto lock = decoder->lock();
    const QStringList lines = recognizer.keyphraseLinesLocked(kWakeCandidates, &error);

    // Only the phrase asked for (the first) loses its h, not the other spellings.
    const QString all = lines.join(" | ");
    EXPECT_EQ(decoder->pronunciation("hey(2)"), "EY");
    EXPECT_TRUE(all.contains("hey(2) vorni /")) << all.toStdString();
    EXPECT_TRUE(all.contains("hey vurny /")) << all.toStdString();
    EXPECT_EQ(all.count("(2)"), 1) << all.toStdString();
    // Without an h there is nothing to drop.
    EXPECT_EQ(recognizer.keyphraseLinesLocked({"go forward"}, &error), QStringList{"go forward /1e-25/"});
}

// A phrase spotted through another pronunciation of a word ("go(2)") is
// reported with the word itself, so the wake phrase still matches.
TEST_F(SphinxRecognizerTest, AnAlternativePronunciationIsReportedAsTheWord)
{
    QString error;
    const auto model = SphinxModel::locate("en-US", dir.filePath("models"), SphinxModel::defaultUSEnglishDir());
    ASSERT_TRUE(model);
    const std::shared_ptr<SphinxDecoder> decoder = loadDecoder(*model);
    ASSERT_TRUE(decoder);
    const auto audio = SpeechSamples::load(SpeechSamples::goForward());
    ASSERT_TRUE(audio);
    const std::vector<int16_t> samples = SpeechSamples::pcm16(*audio);

    auto lock = decoder->lock();
    ASSERT_TRUE(decoder->addWord("go(2)", "G OW"));
    ASSERT_TRUE(decoder->spotPhrases({"go(2) forward /1e-20/"}, &error)) << error.toStdString();
    ASSERT_TRUE(decoder->startUtterance(this));
    ASSERT_TRUE(decoder->process(samples.data(), samples.size()));
    EXPECT_EQ(decoder->hypothesis(), "go forward");
    decoder->endUtterance(this);
}

TEST(SphinxPronunciationsTest, UserDictionaryLinesAndComments)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("pronunciations.dict"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# my words\nVorni  f ao r n iy\n\nheyvorni HH EY F AO R N IY # joined\nlonely\n");
    file.close();

    const auto words = SphinxSpeechRecognizer::loadPronunciations(file.fileName());

    EXPECT_EQ(words.size(), 2);
    EXPECT_EQ(words.value("vorni"), "F AO R N IY");
    EXPECT_EQ(words.value("heyvorni"), "HH EY F AO R N IY");
    EXPECT_TRUE(SphinxSpeechRecognizer::loadPronunciations(dir.filePath("missing")).isEmpty());
}
