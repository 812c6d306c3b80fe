#include "platform/linux/sphinx/SphinxWordVerifier.h"

#include "platform/linux/sphinx/SphinxUtterance.h"

#include <pocketsphinx.h>

namespace {

// How much likelier than an average word of the language model the phrase
// is: enough that a phrase blurred by noise still makes it into the lattice,
// not so much that it takes the place of ordinary words (bench/wake_det: ten
// times more let one more false alarm an hour through at 10 dB).
constexpr float kPhraseWeight = 1e4f;

constexpr const char* kSearch = "words";

} // namespace

std::unique_ptr<SphinxWordVerifier> SphinxWordVerifier::load(const Files& files, const QList<QStringList>& phrase,
                                                             QString* error)
{
    const QByteArray acoustic = files.acousticModel.toLocal8Bit();
    const QByteArray dictionary = files.dictionary.toLocal8Bit();
    const QByteArray language = files.languageModel.toLocal8Bit();
    // The first pass's lattice is enough to see whether the phrase is in it,
    // at about half the cost of the second pass. The language model comes
    // after the phrase, so that its search is built once.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-dict",
                                   dictionary.constData(), "-fwdflat", "no", "-logfn", "/dev/null", nullptr);
    if (!config) {
        *error = QStringLiteral("invalid word decoder configuration");
        return nullptr;
    }
    ps_decoder_t* decoder = ps_init(config);
    ngram_model_t* languageModel =
        decoder ? ngram_model_read(config, language.constData(), NGRAM_AUTO, ps_get_logmath(decoder)) : nullptr;
    cmd_ln_free_r(config);
    if (!languageModel) {
        if (decoder)
            ps_free(decoder);
        *error = QStringLiteral("cannot load %1 with %2").arg(files.languageModel, files.acousticModel);
        return nullptr;
    }
    std::unique_ptr<SphinxWordVerifier> verifier(new SphinxWordVerifier(decoder));
    const bool phraseTaken = phrase.isEmpty() || verifier->addPhrase(languageModel, phrase, false, error);
    const bool searchReady = ps_set_lm(decoder, kSearch, languageModel) >= 0 && ps_set_search(decoder, kSearch) >= 0;
    ngram_model_free(languageModel);  // the search holds its own reference
    if (!phraseTaken)
        return nullptr;
    if (!searchReady) {
        *error = QStringLiteral("the word decoder cannot search with %1").arg(files.languageModel);
        return nullptr;
    }
    return verifier;
}

SphinxWordVerifier::SphinxWordVerifier(ps_decoder_s* decoder)
    : decoder_(decoder)
{
}

SphinxWordVerifier::~SphinxWordVerifier() { ps_free(decoder_); }

bool SphinxWordVerifier::prepare(const QList<QStringList>& phrase, QString* error)
{
    if (phrase == addedForms_ && !word_.isEmpty())
        return true;
    ngram_model_t* languageModel = ps_get_lm(decoder_, kSearch);
    if (!languageModel) {
        *error = QStringLiteral("the word decoder has no language model");
        return false;
    }
    return addPhrase(languageModel, phrase, true, error);
}

bool SphinxWordVerifier::addPhrase(ngram_model_s* languageModel, const QList<QStringList>& phrase, bool rebuild,
                                   QString* error)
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
        if (ps_add_word(decoder_, entry.constData(), phones.constData(), rebuild && i + 1 == phrase.size()) < 0) {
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
    *heard = QString::fromUtf8(hypothesis ? hypothesis : "").replace(QString::fromLatin1(word_), QStringLiteral("<phrase>"));
    ps_lattice_t* lattice = ps_get_lattice(decoder_);
    if (!lattice)
        return false;
    for (ps_latnode_iter_t* it = ps_latnode_iter(lattice); it; it = ps_latnode_iter_next(it)) {
        if (word_ == ps_latnode_baseword(lattice, ps_latnode_iter_node(it))) {
            ps_latnode_iter_free(it);
            return true;
        }
    }
    return false;
}
