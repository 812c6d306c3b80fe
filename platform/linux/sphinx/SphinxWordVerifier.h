#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

struct ngram_model_s;
struct ps_decoder_s;

// Hears whether a phrase was said among ordinary words. The audio is decoded
// with the model's language model and dictionary, the phrase added to both as
// one likely word, and the phrase is heard when it is among the words the
// decoder settles on. Speech whose sounds come close to the phrase ("forty",
// "four queen") is mostly explained by the words it is made of, while a phrase
// that was said keeps its place even when noise blurs a sound or two. Not
// thread-safe: one call at a time.
class SphinxWordVerifier {
public:
    struct Files {
        QString acousticModel;   // folder
        QString dictionary;      // file
        QString languageModel;   // file
    };

    // Ready for the phrase (each form its phones), when known. Nothing, with a
    // reason, when the files cannot be loaded or the phrase not taken.
    static std::unique_ptr<SphinxWordVerifier> load(const Files& files, const QList<QStringList>& phrase,
                                                    QString* error);
    ~SphinxWordVerifier();
    SphinxWordVerifier(const SphinxWordVerifier&) = delete;
    SphinxWordVerifier& operator=(const SphinxWordVerifier&) = delete;

    // Whether the phrase (each form its phones) is among the words the decoder
    // settles on in these 16 kHz samples (taken in first if it is new);
    // *heard: those words. Nothing, with a reason, when the phrase cannot be
    // added or the audio not decoded.
    std::optional<bool> hears(const int16_t* samples, size_t count, const QList<QStringList>& phrase,
                              QString* heard, QString* error);

private:
    SphinxWordVerifier(ps_decoder_s* decoder, Files files);
    // Takes another phrase into the dictionary and a fresh language model,
    // which rebuilds the search (about a second), unless it is the phrase
    // already taken. False, with a reason, when the decoder does not take it.
    bool prepare(const QList<QStringList>& phrase, QString* error);
    // Reads the language model, adds the phrase (when known) and searches with it.
    bool search(const QList<QStringList>& phrase, QString* error);
    // A new entry for the phrase in the dictionary and the language model.
    bool addPhrase(ngram_model_s* languageModel, const QList<QStringList>& phrase, QString* error);

    ps_decoder_s* decoder_;
    const Files files_;
    QList<QStringList> addedForms_;
    QByteArray word_;  // the phrase's entry in the dictionary
    int added_ = 0;    // phrases added so far, for a fresh entry each time the phrase changes
};
