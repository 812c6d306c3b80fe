#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/linux/sphinx/LetterToPhoneRules.h"
#include "platform/linux/sphinx/SphinxModel.h"
#include "platform/linux/sphinx/SphinxPhraseVerifier.h"
#include "platform/linux/sphinx/SphinxTuning.h"

#include <QHash>

#include <memory>

class SphinxDecoder;
class SphinxRecognitionTask;

// A recognizer on one PocketSphinx decoder. With contextual strings it spots
// exactly those phrases and its transcript lists the ones heard; without, it
// recognises free speech when the model has a language model. Words the
// dictionary lacks are pronounced from the user dictionary, else as the
// words of the phrase they join ("heyvorni" as "hey vorni"), else from
// spelling rules of the locale's language. With a verifier, a spotted phrase
// is reported only when the verifier confirms it. Decoding runs in append()
// on the capture thread; results arrive on the thread that started the task.
class SphinxSpeechRecognizer final : public SpeechRecognizer {
public:
    // decoder may be null: the recognizer then is not available. verifier may be null.
    SphinxSpeechRecognizer(SphinxModel model, std::shared_ptr<SphinxDecoder> decoder,
                           QHash<QString, QString> userPronunciations, SphinxTuning tuning = {},
                           std::shared_ptr<SphinxPhraseVerifier> verifier = nullptr);
    ~SphinxSpeechRecognizer() override;

    QString localeIdentifier() const override { return model_.localeIdentifier; }
    bool isAvailable() const override { return decoder_ != nullptr; }
    // Everything runs on this machine.
    bool supportsOnDeviceRecognition() const override { return true; }

    std::shared_ptr<SpeechRecognitionRequest> createRequest(const RequestOptions& options) override;
    std::unique_ptr<SpeechRecognitionTask> startTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                     ResultHandler onResult) override;

    // "phrase /threshold/" lines for the phrases, one per distinct pronunciation,
    // adding missing words to the decoder. The first phrase is the one asked for,
    // the others other spellings of it. spotted, when given, receives each
    // line's phones. Call with the decoder locked.
    QStringList keyphraseLinesLocked(const QStringList& phrases, QString* error, QList<QStringList>* spotted = nullptr);

    // "word PH ONES" lines; '#' starts a comment. Missing file: empty.
    static QHash<QString, QString> loadPronunciations(const QString& path);

private:
    bool prepareSearchLocked(const RequestOptions& options, QList<QStringList>* spotted, QString* error);
    // The name of another pronunciation of the word, added when missing; empty when none is free.
    QString alternativeLocked(const QString& word, const QString& phones);
    // Dictionary, then user dictionary, then the phrase the word joins, then spelling rules.
    QString phonesForLocked(const QString& word, const QString& asJoinedPhrase);

    SphinxModel model_;
    std::shared_ptr<SphinxDecoder> decoder_;
    QHash<QString, QString> userPronunciations_;
    LetterToPhoneRules rules_;
    SphinxTuning tuning_;
    std::shared_ptr<SphinxPhraseVerifier> verifier_;
};
