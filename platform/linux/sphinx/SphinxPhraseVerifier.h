#pragma once

#include "platform/linux/sphinx/SphinxTuning.h"
#include "platform/linux/sphinx/SphinxWordVerifier.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

struct ps_decoder_s;

// A second opinion on a spotted phrase. The spotter weighs the phrase against
// a loop of single sounds with no order, so speech sharing a few of its
// sounds can pass. Here the audio up to the detection is decoded into the
// sounds most likely heard, weighed by how the language's sounds follow each
// other (a phone language model), and the phrase stands only when those sounds
// hold its phones closely enough (PhoneMatch). It is heard twice: as recorded
// and with the steady noise taken out (SphinxNoiseSuppressor); in noise the
// cleaned audio often holds the phrase's sounds better, while speech that
// passed for the phrase seldom passes in both. When the model has a language
// model, a phrase whose sounds come near but not close enough to decide alone
// is also put to a word decoder (SphinxWordVerifier): it stands when the
// words heard in either hearing hold it.
// The decoders load on a thread of their own once startLoading() is called;
// every member may be called from any thread, one judgement at a time.
class SphinxPhraseVerifier {
public:
    struct Files {
        QString acousticModel;        // folder
        QString phoneLanguageModel;   // file
        // For the word decoder; without a language model there is no word check.
        QString dictionary;           // file
        QString languageModel;        // file or empty
    };
    enum class Verdict { confirmed, rejected, unavailable };
    struct Judgement {
        Verdict verdict = Verdict::unavailable;
        // The sounds heard in each window ("… | …; cleaned: … | …"), the words
        // when they were asked ("; words: …"), or why there is no judgement.
        QString heard;
    };
    // 16 kHz samples ending at the detection.
    struct Hearing {
        const int16_t* samples = nullptr;
        size_t count = 0;
    };

    // The audio judged: windows of these lengths, each ending at the detection.
    static constexpr std::array<double, 2> kWindows{1.0, 1.4};
    static constexpr double kWindowSeconds = kWindows.back();  // the longest
    // How long a judgement waits for the decoder to finish loading.
    static constexpr std::chrono::seconds kLoadWait{3};

    // The verify…Share fields of tuning: the distances allowed on average over
    // the two hearings, as a share of the longest phrase's phones.
    SphinxPhraseVerifier(Files files, const SphinxTuning& tuning);
    ~SphinxPhraseVerifier();
    SphinxPhraseVerifier(const SphinxPhraseVerifier&) = delete;
    SphinxPhraseVerifier& operator=(const SphinxPhraseVerifier&) = delete;

    // Begins loading the decoders unless it has begun; the word decoder takes
    // in the phrases judged later (each its phones), when known.
    void startLoading(const QList<QStringList>& phrases = {});
    // In each hearing the worst window counts: the distance from its sounds to
    // the nearest of the phrases (each its phones; the forms of one phrase).
    // Confirmed when the two together stay within twice the distance allowed;
    // with a word decoder, sure below twice the sure share and, up to twice
    // the word share, when the words hear the phrase. Rejected as soon as the
    // distance cannot be met; unavailable when the phone decoder did not load
    // or failed. Without a cleaned hearing the recorded one counts twice.
    Judgement judge(Hearing recorded, Hearing cleaned, const QList<QStringList>& phrases);

private:
    struct Loaded {
        ps_decoder_s* decoder = nullptr;
        QString error;
        std::unique_ptr<SphinxWordVerifier> words;
        QString wordsError;  // why there is no word decoder although a language model was given
    };
    static Loaded load(const Files& files, const QList<QStringList>& phrases);
    void startLoadingLocked(const QList<QStringList>& phrases);
    // With mutex_ held: the decoder once loaded, else null with error_ set.
    ps_decoder_s* loadedDecoder(const QList<QStringList>& phrases);
    // With mutex_ held and the decoder loaded: the sounds heard, or nothing with a reason.
    std::optional<QStringList> decode(const int16_t* samples, size_t count, QString* error);
    // With mutex_ held and a word decoder: whether the phrase is among the
    // words it settles on in the last window of either hearing; nothing when
    // it cannot tell. Adds what it heard, or why not, to *heard.
    std::optional<bool> heardAsWords(Hearing recorded, Hearing cleaned, const QList<QStringList>& phrases,
                                     QString* heard);
    // With mutex_ held: the worst window's distance, stopping once it passes `limit`.
    std::optional<double> worstWindow(Hearing hearing, const QList<QStringList>& phrases, double limit,
                                      QStringList* heard, QString* error);

    const Files files_;
    const double maxDistanceShare_;
    const double sureDistanceShare_;
    const double wordDistanceShare_;
    std::mutex mutex_;
    // Guarded by mutex_:
    std::future<Loaded> loading_;
    ps_decoder_s* decoder_ = nullptr;
    std::unique_ptr<SphinxWordVerifier> words_;
    bool loadFinished_ = false;
    QString error_;
    QString wordsError_;
};
