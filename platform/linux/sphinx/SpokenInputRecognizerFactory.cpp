#include "platform/linux/sphinx/SpokenInputRecognizerFactory.h"

#include "platform/Log.h"
#include "platform/linux/sphinx/SphinxModel.h"

SpokenInputRecognizerFactory::SpokenInputRecognizerFactory(SphinxRecognizerFactory::Paths paths,
                                                           ServiceRecognizerMaker makeServiceRecognizer)
    : paths_(paths)
    , onDevice_(std::move(paths))
    , makeServiceRecognizer_(std::move(makeServiceRecognizer))
{
}

std::unique_ptr<SpeechRecognizer> SpokenInputRecognizerFactory::createRecognizer(const QString& localeIdentifier)
{
    // Free speech needs a language model; without one a model can only spot phrases.
    const auto model = SphinxModel::locate(localeIdentifier, paths_.modelsDir, paths_.usEnglishDir);
    if (model && !model->languageModel.isEmpty()) {
        auto recognizer = onDevice_.createRecognizer(localeIdentifier);
        if (recognizer && recognizer->isAvailable())
            return recognizer;
    }
    qCInfo(lcClaude).noquote() << QStringLiteral("[SPEECH] No on-device speech model for %1 in %2 — spoken input goes to the Realtime "
                             "transcription service")
                  .arg(localeIdentifier, paths_.modelsDir);
    return makeServiceRecognizer_ ? makeServiceRecognizer_(localeIdentifier) : nullptr;
}
