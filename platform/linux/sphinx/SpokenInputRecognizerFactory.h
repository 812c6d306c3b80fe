#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/linux/sphinx/SphinxRecognizerFactory.h"

#include <functional>

// Recognizers for spoken input (free speech, not phrases): the on-device
// PocketSphinx recognizer when the locale has a model with a language model,
// otherwise the service recognizer the application hands in, with one log
// line saying so.
class SpokenInputRecognizerFactory final : public SpeechRecognizerFactory {
public:
    using ServiceRecognizerMaker = std::function<std::unique_ptr<SpeechRecognizer>(const QString& localeIdentifier)>;

    SpokenInputRecognizerFactory(SphinxRecognizerFactory::Paths paths, ServiceRecognizerMaker makeServiceRecognizer);

    std::unique_ptr<SpeechRecognizer> createRecognizer(const QString& localeIdentifier) override;

private:
    SphinxRecognizerFactory::Paths paths_;
    SphinxRecognizerFactory onDevice_;
    ServiceRecognizerMaker makeServiceRecognizer_;
};
