#include "platform/linux/sphinx/SphinxDecoder.h"

#include "platform/linux/sphinx/SphinxModel.h"

#include <QRegularExpression>
#include <QTemporaryFile>

#include <pocketsphinx.h>

namespace {
constexpr const char* kSpotSearch = "phrases";
constexpr const char* kFreeSearch = "free";
} // namespace

std::unique_ptr<SphinxDecoder> SphinxDecoder::load(const SphinxModel& model, QString* error)
{
    const QByteArray acoustic = model.acousticModel.toLocal8Bit();
    const QByteArray dictionary = model.dictionary.toLocal8Bit();
    // The library's own chatter goes nowhere; failures are reported by return values.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-dict",
                                   dictionary.constData(), "-logfn", "/dev/null", nullptr);
    if (!config) {
        *error = QStringLiteral("invalid decoder configuration");
        return nullptr;
    }
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder) {
        *error = QStringLiteral("cannot load the model in %1").arg(model.acousticModel);
        return nullptr;
    }
    return std::unique_ptr<SphinxDecoder>(new SphinxDecoder(decoder));
}

SphinxDecoder::SphinxDecoder(ps_decoder_s* decoder)
    : decoder_(decoder)
{
}

SphinxDecoder::~SphinxDecoder()
{
    if (owner_)
        ps_end_utt(decoder_);
    ps_free(decoder_);
}

QString SphinxDecoder::pronunciation(const QString& word) const
{
    char* phones = ps_lookup_word(decoder_, word.toUtf8().constData());
    QString result = phones ? QString::fromUtf8(phones) : QString();
    ckd_free(phones);
    return result;
}

bool SphinxDecoder::addWord(const QString& word, const QString& phones)
{
    return ps_add_word(decoder_, word.toUtf8().constData(), phones.toUtf8().constData(), TRUE) >= 0;
}

bool SphinxDecoder::spotPhrases(const QStringList& keyphraseLines, QString* error)
{
    if (keyphraseLines != spottedLines_) {
        // The library reads the phrases from a file only.
        QTemporaryFile file;
        if (!file.open()) {
            *error = QStringLiteral("cannot write the phrase list: %1").arg(file.errorString());
            return false;
        }
        file.write(keyphraseLines.join(QLatin1Char('\n')).toUtf8() + '\n');
        file.flush();
        if (ps_set_kws(decoder_, kSpotSearch, file.fileName().toLocal8Bit().constData()) < 0) {
            spottedLines_.clear();
            *error = QStringLiteral("the decoder rejected the phrases");
            return false;
        }
        spottedLines_ = keyphraseLines;
    }
    if (ps_set_search(decoder_, kSpotSearch) < 0) {
        *error = QStringLiteral("cannot switch to phrase spotting");
        return false;
    }
    return true;
}

bool SphinxDecoder::recogniseFreeSpeech(const QString& languageModel, QString* error)
{
    if (!freeSpeechReady_) {
        if (ps_set_lm_file(decoder_, kFreeSearch, languageModel.toLocal8Bit().constData()) < 0) {
            *error = QStringLiteral("cannot load the language model %1").arg(languageModel);
            return false;
        }
        freeSpeechReady_ = true;
    }
    if (ps_set_search(decoder_, kFreeSearch) < 0) {
        *error = QStringLiteral("cannot switch to free speech");
        return false;
    }
    return true;
}

bool SphinxDecoder::startUtterance(const void* owner)
{
    if (owner_) {
        ps_end_utt(decoder_);
        owner_ = nullptr;
    }
    if (ps_start_utt(decoder_) < 0)
        return false;
    owner_ = owner;
    return true;
}

bool SphinxDecoder::process(const int16_t* samples, size_t count)
{
    return ps_process_raw(decoder_, samples, count, FALSE, FALSE) >= 0;
}

QString SphinxDecoder::hypothesis()
{
    const char* text = ps_get_hyp(decoder_, nullptr);
    if (!text)
        return QString();
    // Another pronunciation of a word is spotted as "word(2)"; the text names the word.
    static const QRegularExpression alternative(QStringLiteral("\\(\\d+\\)"));
    return QString::fromUtf8(text).remove(alternative).simplified();
}

bool SphinxDecoder::endUtterance(const void* owner)
{
    if (!ownsUtterance(owner))
        return false;
    ps_end_utt(decoder_);
    owner_ = nullptr;
    return true;
}
