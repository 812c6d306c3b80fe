#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

struct ps_decoder_s;

// Hears whether a phrase was said among ordinary words. The audio is decoded
// with the model's language model and dictionary, the phrase added to both as
// one likely word, and the phrase is heard when the decoder's word lattice
// holds it anywhere. Speech whose sounds come close to the phrase ("forty",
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

    // Nothing, with a reason, when the files cannot be loaded.
    static std::unique_ptr<SphinxWordVerifier> load(const Files& files, QString* error);
    ~SphinxWordVerifier();
    SphinxWordVerifier(const SphinxWordVerifier&) = delete;
    SphinxWordVerifier& operator=(const SphinxWordVerifier&) = delete;

    // Whether the phrase (each form its phones) is among the words heard in
    // these 16 kHz samples; *heard: the words decoded. Nothing, with a reason,
    // when the phrase cannot be added or the audio not decoded.
    std::optional<bool> hears(const int16_t* samples, size_t count, const QList<QStringList>& phrase,
                              QString* heard, QString* error);

private:
    explicit SphinxWordVerifier(ps_decoder_s* decoder);
    // The phrase's word for these forms, added on first use.
    bool addPhrase(const QList<QStringList>& phrase, QString* error);

    ps_decoder_s* decoder_;
    QList<QStringList> addedForms_;
    QByteArray word_;  // the phrase's entry in the dictionary
    int added_ = 0;    // phrases added so far, for a fresh entry each time the phrase changes
};
