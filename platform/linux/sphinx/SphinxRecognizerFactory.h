#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/linux/sphinx/SphinxTuning.h"

// PocketSphinx recognizers: a locale's own model from the models folder, else
// the US-English model for phrase spotting (see SphinxModel). Linux has no
// speech permission, so recognition is always authorised.
class SphinxRecognizerFactory final : public SpeechRecognizerFactory {
public:
    struct Paths {
        QString modelsDir;
        QString usEnglishDir;
        QString userDictionary;
    };
    static Paths defaultPaths();

    explicit SphinxRecognizerFactory(Paths paths = defaultPaths(), SphinxTuning tuning = {});

    std::unique_ptr<SpeechRecognizer> createRecognizer(const QString& localeIdentifier) override;

private:
    Paths paths_;
    SphinxTuning tuning_;
};
