#include "platform/linux/sphinx/SphinxSpeechRecognizer.h"

#include "platform/linux/sphinx/SphinxDecoder.h"
#include "platform/linux/sphinx/SphinxRecognitionRequest.h"
#include "platform/linux/sphinx/SphinxRecognitionTask.h"

#include <QFile>
#include <QObject>
#include <QRegularExpression>

#include <cmath>

namespace {

// What an unavailable recognizer hands out: audio goes nowhere, the task reports why.
class DroppedRequest final : public SpeechRecognitionRequest {
public:
    void append(const AudioBuffer&) override {}
    void endAudio() override {}
};

class FailedTask final : public SpeechRecognitionTask {
public:
    FailedTask(SpeechRecognizer::ResultHandler onResult, SpeechRecognitionError error)
        : context_(std::make_unique<QObject>())
    {
        QMetaObject::invokeMethod(
            context_.get(), [onResult = std::move(onResult), error] { onResult(std::nullopt, error); },
            Qt::QueuedConnection);
    }
    void cancel() override { context_.reset(); }

private:
    std::unique_ptr<QObject> context_;
};

} // namespace

SphinxSpeechRecognizer::SphinxSpeechRecognizer(SphinxModel model, std::shared_ptr<SphinxDecoder> decoder,
                                               QHash<QString, QString> userPronunciations, SphinxTuning tuning,
                                               std::shared_ptr<SphinxPhraseVerifier> verifier)
    : model_(std::move(model))
    , decoder_(std::move(decoder))
    , userPronunciations_(std::move(userPronunciations))
    , rules_(LetterToPhoneRules::spellingFor(model_.localeIdentifier))
    , tuning_(tuning)
    , verifier_(std::move(verifier))
{
}

SphinxSpeechRecognizer::~SphinxSpeechRecognizer() = default;

std::shared_ptr<SpeechRecognitionRequest> SphinxSpeechRecognizer::createRequest(const RequestOptions& options)
{
    if (!decoder_)
        return std::make_shared<DroppedRequest>();
    return std::make_shared<SphinxRecognitionRequest>(decoder_, options);
}

std::unique_ptr<SpeechRecognitionTask> SphinxSpeechRecognizer::startTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                                         ResultHandler onResult)
{
    auto sphinxRequest = std::dynamic_pointer_cast<SphinxRecognitionRequest>(request);
    if (!decoder_ || !sphinxRequest || &sphinxRequest->decoder() != decoder_.get()) {
        return std::make_unique<FailedTask>(std::move(onResult),
                                            SpeechRecognitionError{SpeechRecognitionErrorCode::decoderFailed,
                                                                   QStringLiteral("No model is loaded for this request")});
    }
    auto task = std::make_unique<SphinxRecognitionTask>(sphinxRequest, std::move(onResult));
    auto lock = decoder_->lock();
    QString error;
    QList<QStringList> spotted;
    if (prepareSearchLocked(sphinxRequest->options(), &spotted, &error)) {
        if (verifier_ && !spotted.isEmpty()) {
            verifier_->startLoading(spotted);
            sphinxRequest->verifyWithLocked(verifier_, spotted);
        }
        task->beginLocked();
    } else {
        task->failLocked(SpeechRecognitionErrorCode::phraseSetupFailed, error);
    }
    return task;
}

bool SphinxSpeechRecognizer::prepareSearchLocked(const RequestOptions& options, QList<QStringList>* spotted,
                                                 QString* error)
{
    decoder_->releaseUtterance();
    if (options.contextualStrings.isEmpty()) {
        if (model_.languageModel.isEmpty()) {
            *error = QStringLiteral("No language model for %1: only phrases can be spotted")
                         .arg(model_.localeIdentifier);
            return false;
        }
        return decoder_->recogniseFreeSpeech(model_.languageModel, error);
    }
    const QStringList lines = keyphraseLinesLocked(options.contextualStrings, error, spotted);
    if (lines.isEmpty()) {
        if (error->isEmpty())
            *error = QStringLiteral("None of the phrases can be pronounced");
        return false;
    }
    return decoder_->spotPhrases(lines, error);
}

QStringList SphinxSpeechRecognizer::keyphraseLinesLocked(const QStringList& phrases, QString* error,
                                                         QList<QStringList>* spotted)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const double threshold = std::pow(SphinxDecoder::kKeyphraseThreshold, tuning_.thresholdScale);
    QStringList lines;
    QStringList pronounced;  // one phrase per distinct pronunciation
    QHash<QString, QString> joinedPhrases;  // "goforward" sounds like "go forward"
    for (const QString& phrase : phrases) {
        const QStringList words = phrase.toLower().split(blanks, Qt::SkipEmptyParts);
        QStringList phones;
        for (const QString& word : words) {
            const QString wordPhones = phonesForLocked(word, joinedPhrases.value(word));
            if (wordPhones.isEmpty()) {
                phones.clear();
                break;
            }
            phones.append(wordPhones);
        }
        const QString joined = phones.join(QLatin1Char(' '));
        if (joined.isEmpty() || pronounced.contains(joined))
            continue;
        if (words.size() > 1)
            joinedPhrases.insert(words.join(QString()), joined);
        // The phrase file is line based and '/' delimits the threshold.
        if (words.join(QString()).contains(QLatin1Char('/'))) {
            pronounced.append(joined);
            *error = QStringLiteral("A phrase may not contain '/': %1").arg(phrase);
            continue;
        }
        QList<std::pair<QStringList, QStringList>> forms{{words, phones}};
        // A leading "h" is the first sound noise covers: also spot the phrase without
        // it. Only the phrase asked for: without the h the other spellings' guesses
        // ("hey vurny" as "a fur knee") fired more than twice as often in speech.
        if (tuning_.spotWithoutLeadingH && phrase == phrases.front() &&
            phones.front().startsWith(QLatin1String("HH "))) {
            const QString rest = phones.front().mid(3);
            const QString alternative = alternativeLocked(words.front(), rest);
            if (!alternative.isEmpty())
                forms.append({QStringList{alternative} + words.mid(1), QStringList{rest} + phones.mid(1)});
        }
        for (const auto& [formWords, formPhones] : forms) {
            const QString formJoined = formPhones.join(QLatin1Char(' '));
            if (pronounced.contains(formJoined))
                continue;
            pronounced.append(formJoined);
            lines.append(QStringLiteral("%1 /%2/").arg(formWords.join(QLatin1Char(' '))).arg(threshold));
            if (spotted)
                spotted->append(formJoined.split(QLatin1Char(' ')));
        }
    }
    return lines;
}

QString SphinxSpeechRecognizer::alternativeLocked(const QString& word, const QString& phones)
{
    // "word(2)", "word(3)", ...: the dictionary's names for other pronunciations of a word.
    for (int n = 2; n < 10; ++n) {
        const QString name = QStringLiteral("%1(%2)").arg(word).arg(n);
        const QString known = decoder_->pronunciation(name);
        if (known == phones)
            return name;
        if (known.isEmpty())
            return decoder_->addWord(name, phones) ? name : QString();
    }
    return QString();
}

QString SphinxSpeechRecognizer::phonesForLocked(const QString& word, const QString& asJoinedPhrase)
{
    const QString known = decoder_->pronunciation(word);
    if (!known.isEmpty())
        return known;
    QString phones = userPronunciations_.value(word);
    if (phones.isEmpty())
        phones = asJoinedPhrase;
    if (phones.isEmpty())
        phones = rules_.phonesFor(word);
    if (phones.isEmpty() || !decoder_->addWord(word, phones))
        return QString();
    return phones;
}

QHash<QString, QString> SphinxSpeechRecognizer::loadPronunciations(const QString& path)
{
    QHash<QString, QString> pronunciations;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return pronunciations;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        const qsizetype space = line.indexOf(blanks);
        if (space <= 0)
            continue;
        const QString phones = line.mid(space).trimmed().toUpper().split(blanks).join(QLatin1Char(' '));
        pronunciations.insert(line.left(space).toLower(), phones);
    }
    return pronunciations;
}
