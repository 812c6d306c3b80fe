#include "platform/linux/sphinx/SphinxRecognizerFactory.h"

#include "platform/linux/sphinx/SphinxDecoder.h"
#include "platform/linux/sphinx/SphinxModel.h"
#include "platform/linux/sphinx/SphinxSpeechRecognizer.h"

#include <QDebug>

SphinxRecognizerFactory::Paths SphinxRecognizerFactory::defaultPaths()
{
    return {SphinxModel::defaultModelsDir(), SphinxModel::defaultUSEnglishDir(), SphinxModel::defaultUserDictionary()};
}

SphinxRecognizerFactory::SphinxRecognizerFactory(Paths paths, SphinxTuning tuning)
    : paths_(std::move(paths))
    , tuning_(tuning)
{
}

std::unique_ptr<SpeechRecognizer> SphinxRecognizerFactory::createRecognizer(const QString& localeIdentifier)
{
    const auto model = SphinxModel::locate(localeIdentifier, paths_.modelsDir, paths_.usEnglishDir);
    if (!model)
        return nullptr;
    QString error;
    std::shared_ptr<SphinxDecoder> decoder = SphinxDecoder::load(*model, &error);
    if (!decoder)
        qWarning().noquote() << "Speech model for" << localeIdentifier << "not loaded:" << error;
    std::shared_ptr<SphinxPhraseVerifier> verifier;
    if (decoder && tuning_.verifyMaxDistanceShare >= 0 && !model->phoneLanguageModel.isEmpty()) {
        verifier = std::make_shared<SphinxPhraseVerifier>(
            SphinxPhraseVerifier::Files{model->acousticModel, model->phoneLanguageModel, model->dictionary,
                                        model->checkLanguageModel},
            tuning_);
    }
    return std::make_unique<SphinxSpeechRecognizer>(*model, std::move(decoder),
                                                    SphinxSpeechRecognizer::loadPronunciations(paths_.userDictionary),
                                                    tuning_, std::move(verifier));
}
