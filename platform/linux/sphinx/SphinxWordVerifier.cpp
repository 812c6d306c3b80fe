#include "platform/linux/sphinx/SphinxWordVerifier.h"

#include "platform/linux/sphinx/SphinxUtterance.h"

#include <pocketsphinx.h>

namespace {

// How much likelier than an average word of the language model the phrase
// is: enough that a phrase blurred by noise still wins over the words it
// sounds like, not so much that it takes the place of ordinary words.
constexpr float kPhraseWeight = 1e4f;

constexpr const char* kSearch = "words";

} // namespace

std::unique_ptr<SphinxWordVerifier> SphinxWordVerifier::load(const Files& files, const QList<QStringList>& phrase,
                                                             QString* error)
{
    const QByteArray acoustic = files.acousticModel.toLocal8Bit();
    const QByteArray dictionary = files.dictionary.toLocal8Bit();
    // The first pass is enough to see whether the phrase is among the words,
    // at about half the cost of the second.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-dict",
                                   dictionary.constData(), "-fwdflat", "no", "-logfn", "/dev/null", nullptr);
    if (!config) {
        *error = QStringLiteral("invalid word decoder configuration");
        return nullptr;
    }
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder) {
        *error = QStringLiteral("cannot load %1 with %2").arg(files.dictionary, files.acousticModel);
        return nullptr;
    }
    std::unique_ptr<SphinxWordVerifier> verifier(new SphinxWordVerifier(decoder, files));
    if (!verifier->search(phrase, error))
        return nullptr;
    return verifier;
}

SphinxWordVerifier::SphinxWordVerifier(ps_decoder_s* decoder, Files files)
    : decoder_(decoder)
    , files_(std::move(files))
{
}

SphinxWordVerifier::~SphinxWordVerifier() { ps_free(decoder_); }

bool SphinxWordVerifier::prepare(const QList<QStringList>& phrase, QString* error)
{
    return (phrase == addedForms_ && !word_.isEmpty()) || search(phrase, error);
}

bool SphinxWordVerifier::search(const QList<QStringList>& phrase, QString* error)
{
    // A fresh language model each time: entries for an earlier phrase cannot
    // be taken out of the dictionary, but a search leaves out the words its
    // language model lacks, so the old phrase does not compete with the new.
    const QByteArray language = files_.languageModel.toLocal8Bit();
    ngram_model_t* languageModel =
        ngram_model_read(ps_get_config(decoder_), language.constData(), NGRAM_AUTO, ps_get_logmath(decoder_));
    if (!languageModel) {
        *error = QStringLiteral("cannot load %1 with %2").arg(files_.languageModel, files_.acousticModel);
        return false;
    }
    // The phrase goes in before the search is built, so that it is built once.
    const bool phraseTaken = phrase.isEmpty() || addPhrase(languageModel, phrase, error);
    const bool searchReady =
        phraseTaken && ps_set_lm(decoder_, kSearch, languageModel) >= 0 && ps_set_search(decoder_, kSearch) >= 0;
    ngram_model_free(languageModel);  // the search holds its own reference
    if (phraseTaken && !searchReady)
        *error = QStringLiteral("the word decoder cannot search with %1").arg(files_.languageModel);
    return searchReady;
}

bool SphinxWordVerifier::addPhrase(ngram_model_s* languageModel, const QList<QStringList>& phrase, QString* error)
{
    // A dictionary entry cannot be taken back; a changed phrase gets a new one.
    const QByteArray word = "parlovox-phrase-" + QByteArray::number(++added_);
    if (ngram_model_add_word(languageModel, word.constData(), kPhraseWeight) == NGRAM_INVALID_WID) {
        *error = QStringLiteral("the word decoder cannot take the phrase into its language model");
        return false;
    }
    for (qsizetype i = 0; i < phrase.size(); ++i) {
        const QByteArray entry = i == 0 ? word : word + '(' + QByteArray::number(i + 1) + ')';
        const QByteArray phones = phrase[i].join(QLatin1Char(' ')).toLatin1();
        if (ps_add_word(decoder_, entry.constData(), phones.constData(), FALSE) < 0) {
            *error = QStringLiteral("the word decoder does not know the sounds \"%1\"").arg(QString::fromLatin1(phones));
            return false;
        }
    }
    addedForms_ = phrase;
    word_ = word;
    return true;
}

std::optional<bool> SphinxWordVerifier::hears(const int16_t* samples, size_t count, const QList<QStringList>& phrase,
                                              QString* heard, QString* error)
{
    if (!prepare(phrase, error))
        return std::nullopt;
    if (!SphinxUtterance::decodeWhole(decoder_, samples, count, QStringLiteral("the word decoder"), error))
        return std::nullopt;
    int32 score = 0;
    const char* hypothesis = ps_get_hyp(decoder_, &score);
    // The hypothesis holds base words (no "(2)" of alternative pronunciations).
    const QByteArray words(hypothesis ? hypothesis : "");
    *heard = QString::fromUtf8(words).replace(QString::fromLatin1(word_), QStringLiteral("<phrase>"));
    return words.split(' ').contains(word_);
}
