#pragma once

#include <QString>

#include <optional>

// Where the files of a PocketSphinx model are. A locale has its own model when
// `<models dir>/<locale>/` holds "acoustic-model/" (a folder with "mdef"),
// "dictionary.dict" and optionally "language-model.lm.bin" and
// "phone-model.lm.bin"; every other locale
// borrows the US-English acoustic model and dictionary and can then only spot
// phrases, not recognise free speech.
struct SphinxModel {
    QString localeIdentifier;  // the locale asked for
    QString acousticModel;     // folder
    QString dictionary;        // file
    QString languageModel;     // file; empty when there is none
    // How the model's sounds follow each other, to check spotted phrases by
    // ("phone-model.lm.bin"); the borrowed US-English model brings its own.
    // Empty when there is none.
    QString phoneLanguageModel;
    // The words a spotted phrase is weighed against (SphinxWordVerifier): the
    // locale's own language model, or for any locale that borrows the
    // US-English model its language model — ordinary speech of another
    // language is explained no better by the phrase than by English words.
    // Empty when there is none.
    QString checkLanguageModel;

    static QString defaultModelsDir();             // <data dir>/models
    static QString defaultUSEnglishDir();          // the Debian package's folder
    static QString defaultUserDictionary();        // <data dir>/pronunciations.dict

    // Nothing when neither the locale's own model nor the US-English one is there.
    static std::optional<SphinxModel> locate(const QString& localeIdentifier, const QString& modelsDir,
                                             const QString& usEnglishDir);
};
