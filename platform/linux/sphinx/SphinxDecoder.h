#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>

struct SphinxModel;
struct ps_decoder_s;

// One PocketSphinx decoder and the lock that serialises every call into it:
// the capture thread feeds audio while the main thread starts and ends
// utterances. Callers hold lock() around every other member.
class SphinxDecoder {
public:
    // Detection threshold of a spotted phrase: loose, so that most phrases said
    // in noise are found; the phone check (SphinxPhraseVerifier) then takes
    // away most of the false alarms that brings (bench/wake_det, README).
    static constexpr double kKeyphraseThreshold = 1e-25;

    // Nothing, with a reason, when the model files cannot be loaded.
    static std::unique_ptr<SphinxDecoder> load(const SphinxModel& model, QString* error);
    ~SphinxDecoder();

    SphinxDecoder(const SphinxDecoder&) = delete;
    SphinxDecoder& operator=(const SphinxDecoder&) = delete;

    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

    // The dictionary's pronunciation, or empty.
    QString pronunciation(const QString& word) const;
    bool addWord(const QString& word, const QString& phones);
    // Spot these phrases ("phrase /threshold/" lines); reuses the search when unchanged.
    bool spotPhrases(const QStringList& keyphraseLines, QString* error);
    // Recognise free speech with the model's language model.
    bool recogniseFreeSpeech(const QString& languageModel, QString* error);

    // The utterance belongs to one owner at a time; starting one ends the previous.
    bool startUtterance(const void* owner);
    bool ownsUtterance(const void* owner) const { return owner_ && owner_ == owner; }
    bool process(const int16_t* samples, size_t count);
    QString hypothesis();
    // Ends the owner's utterance; false when it no longer owns one.
    bool endUtterance(const void* owner);
    // Ends whatever utterance runs, before the search changes.
    void releaseUtterance() { endUtterance(owner_); }

private:
    explicit SphinxDecoder(ps_decoder_s* decoder);

    ps_decoder_s* decoder_;
    std::mutex mutex_;
    const void* owner_ = nullptr;
    QStringList spottedLines_;
    bool freeSpeechReady_ = false;
};
