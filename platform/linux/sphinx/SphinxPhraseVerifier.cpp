#include "platform/linux/sphinx/SphinxPhraseVerifier.h"

#include "platform/linux/sphinx/PhoneMatch.h"
#include "platform/linux/sphinx/SphinxAudioConverter.h"
#include "platform/linux/sphinx/SphinxUtterance.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <limits>

SphinxPhraseVerifier::SphinxPhraseVerifier(Files files, const SphinxTuning& tuning)
    : files_(std::move(files))
    , maxDistanceShare_(tuning.verifyMaxDistanceShare)
    , sureDistanceShare_(tuning.verifySureDistanceShare)
    , wordDistanceShare_(tuning.verifyWordDistanceShare)
{
}

SphinxPhraseVerifier::~SphinxPhraseVerifier()
{
    std::lock_guard lock(mutex_);
    if (!loadFinished_ && loading_.valid())
        decoder_ = loading_.get().decoder;  // the word decoder frees itself
    if (decoder_)
        ps_free(decoder_);
}

SphinxPhraseVerifier::Loaded SphinxPhraseVerifier::load(const Files& files, const QList<QStringList>& phrases)
{
    const auto failed = [](QString error) {
        Loaded loaded;
        loaded.error = std::move(error);
        return loaded;
    };
    const QByteArray acoustic = files.acousticModel.toLocal8Bit();
    const QByteArray phones = files.phoneLanguageModel.toLocal8Bit();
    // Sounds without their neighbours' context: a window takes some 35 ms of
    // one core instead of a second, and kept as many phrases and dropped as many
    // false alarms (bench/wake_det). A light language weight leaves the sounds
    // to the audio rather than to what usually follows what.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-allphone",
                                   phones.constData(), "-allphone_ci", "yes", "-beam", "1e-20", "-pbeam", "1e-20",
                                   "-lw", "2.0", "-logfn", "/dev/null", nullptr);
    if (!config)
        return failed(QStringLiteral("invalid decoder configuration"));
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder)
        return failed(QStringLiteral("cannot load %1 with %2").arg(files.phoneLanguageModel, files.acousticModel));
    Loaded loaded;
    loaded.decoder = decoder;
    if (!files.languageModel.isEmpty())
        loaded.words = SphinxWordVerifier::load({files.acousticModel, files.dictionary, files.languageModel}, phrases,
                                                &loaded.wordsError);
    return loaded;
}

void SphinxPhraseVerifier::startLoading(const QList<QStringList>& phrases)
{
    std::lock_guard lock(mutex_);
    startLoadingLocked(phrases);
}

void SphinxPhraseVerifier::startLoadingLocked(const QList<QStringList>& phrases)
{
    if (!loading_.valid() && !loadFinished_)
        loading_ = std::async(std::launch::async, [files = files_, phrases] { return load(files, phrases); });
}

ps_decoder_s* SphinxPhraseVerifier::loadedDecoder(const QList<QStringList>& phrases)
{
    if (!loadFinished_) {
        startLoadingLocked(phrases);
        if (loading_.wait_for(kLoadWait) != std::future_status::ready) {
            error_ = QStringLiteral("the phone and word models are still loading");
            return nullptr;
        }
        Loaded loaded = loading_.get();
        loadFinished_ = true;
        decoder_ = loaded.decoder;
        error_ = loaded.error;
        words_ = std::move(loaded.words);
        wordsError_ = loaded.wordsError;
    }
    return decoder_;
}

SphinxPhraseVerifier::Judgement SphinxPhraseVerifier::judge(Hearing recorded, Hearing cleaned,
                                                              const QList<QStringList>& phrases)
{
    std::lock_guard lock(mutex_);
    if (!loadedDecoder(phrases))
        return {Verdict::unavailable, error_};
    // The longest form sets the distance allowed; any form may meet it (a
    // phrase heard without its "h" is as far from the form without it as the
    // whole phrase heard is from the whole phrase).
    qsizetype longest = 0;
    for (const QStringList& phrase : phrases)
        longest = std::max(longest, phrase.size());
    const auto allowed = [longest](double share) { return 2 * share * double(longest); };
    const bool askWords = words_ && wordDistanceShare_ >= 0;
    const double allowedTogether = allowed(askWords ? wordDistanceShare_ : maxDistanceShare_);
    // The worst window counts: noise decodes differently with a little more or
    // less before it, a phrase that was said does not.
    const bool cleanedToo = cleaned.count > 0;
    const double weight = cleanedToo ? 1 : 2;
    QStringList heardRecorded;
    QString error;
    const std::optional<double> asRecorded =
        worstWindow(recorded, phrases, allowedTogether / weight, &heardRecorded, &error);
    if (!asRecorded)
        return {Verdict::unavailable, error};
    QString heard = heardRecorded.join(QStringLiteral(" | "));
    double together = weight * *asRecorded;
    if (cleanedToo && together <= allowedTogether) {
        QStringList heardCleaned;
        const std::optional<double> asCleaned =
            worstWindow(cleaned, phrases, allowedTogether - together, &heardCleaned, &error);
        if (!asCleaned)
            return {Verdict::unavailable, error};
        together += *asCleaned;
        heard += QStringLiteral("; cleaned: ") + heardCleaned.join(QStringLiteral(" | "));
    }
    if (together > allowedTogether)
        return {Verdict::rejected, heard};
    if (askWords && together > allowed(sureDistanceShare_)) {
        // A word decoder that fails leaves the sounds to decide, as without one.
        const std::optional<bool> hears = heardAsWords(recorded, cleaned, phrases, &heard);
        if (!hears.value_or(together <= allowed(maxDistanceShare_)))
            return {Verdict::rejected, heard};
    }
    if (!wordsError_.isEmpty())
        heard += QStringLiteral("; no word check: ") + wordsError_;
    return {Verdict::confirmed, heard};
}

std::optional<bool> SphinxPhraseVerifier::heardAsWords(Hearing recorded, Hearing cleaned,
                                                       const QList<QStringList>& phrases, QString* heard)
{
    // The shortest window: the phrase is in it, and the decoder costs by the second.
    const auto ask = [&](Hearing hearing, const QString& name) -> std::optional<bool> {
        const size_t length = std::min(hearing.count, size_t(kWindows.front() * SphinxAudioConverter::kSampleRate));
        QString words;
        QString error;
        const std::optional<bool> hears =
            words_->hears(hearing.samples + (hearing.count - length), length, phrases, &words, &error);
        *heard += hears ? QStringLiteral("; %1: %2").arg(name, words) : QStringLiteral("; no word check: ") + error;
        return hears;
    };
    // Cleaned first: in noise it more often holds the phrase among its words.
    if (cleaned.count > 0) {
        const std::optional<bool> inCleaned = ask(cleaned, QStringLiteral("words"));
        if (inCleaned.value_or(true))
            return inCleaned;
        return ask(recorded, QStringLiteral("recorded words"));
    }
    return ask(recorded, QStringLiteral("words"));
}

std::optional<double> SphinxPhraseVerifier::worstWindow(Hearing hearing, const QList<QStringList>& phrases,
                                                        double limit, QStringList* heard, QString* error)
{
    double worst = 0;
    for (const double seconds : kWindows) {
        const size_t length = std::min(hearing.count, size_t(seconds * SphinxAudioConverter::kSampleRate));
        const std::optional<QStringList> sounds = decode(hearing.samples + (hearing.count - length), length, error);
        if (!sounds)
            return std::nullopt;
        double nearest = std::numeric_limits<double>::infinity();
        for (const QStringList& phrase : phrases)
            nearest = std::min(nearest, PhoneMatch::distanceWithin(phrase, *sounds));
        heard->append(sounds->join(QLatin1Char(' ')));
        worst = std::max(worst, nearest);
        if (worst > limit)
            break;
    }
    return worst;
}

std::optional<QStringList> SphinxPhraseVerifier::decode(const int16_t* samples, size_t count, QString* error)
{
    if (!SphinxUtterance::decodeWhole(decoder_, samples, count, QStringLiteral("the phone decoder"), error))
        return std::nullopt;
    QStringList heard;
    for (ps_seg_t* segment = ps_seg_iter(decoder_); segment; segment = ps_seg_next(segment)) {
        // Silence and fillers ("SIL", "+NOISE+") are no sounds of speech.
        const QString phone = QString::fromUtf8(ps_seg_word(segment));
        if (phone != QLatin1String("SIL") && !phone.startsWith(QLatin1Char('+')))
            heard.append(phone);
    }
    return heard;
}
