#pragma once

#include "platform/SpeechRecognizer.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AudioInput;
class Clock;
class Timer;

// Turns one spoken utterance into text for the Claude window: a run starts
// with startListening(), and the text goes to onResult when the recognizer
// marks it final, 2 s after the last partial result, or on finish(). Every run
// builds its own audio input, request and task and drops them at its end.
//
// A recognizer that does not run on this machine (the transcription service)
// only has text once its audio has ended, so finish() on such a run first ends
// the audio and waits at most kServiceFinishWait for the final text.
//
// Threads: main thread, except the audio tap, which only appends buffers to
// the request it holds itself.
class SpeechRecognitionEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    Q_PROPERTY(QString recognizedText READ recognizedText NOTIFY recognizedTextChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    using AudioInputFactory = std::function<std::unique_ptr<AudioInput>()>;

    static constexpr std::chrono::milliseconds kSilenceThreshold{2'000};
    static constexpr std::chrono::milliseconds kStopCooldown{300};
    static constexpr std::chrono::milliseconds kServiceFinishWait{10'000};
    static constexpr int kTapFrames = 1024;
    static constexpr int kLogChars = 80;

    SpeechRecognitionEngine(SpeechRecognizerFactory& recognizers, AudioInputFactory createAudioInput, Clock& clock,
                            QObject* parent = nullptr);
    ~SpeechRecognitionEngine() override;

    bool isListening() const { return isListening_; }
    QString recognizedText() const { return recognizedText_; }
    bool isAvailable() const { return isAvailable_; }
    // Null when there is none.
    QString errorMessage() const { return errorMessage_; }
    bool isStopping() const { return isStopping_; }
    QString localeIdentifier() const { return locale_; }

    // Receives the final text, trimmed and never empty, on the main thread.
    void setOnResult(std::function<void(const QString&)> callback) { onResult_ = std::move(callback); }

    void startListening();
    // Ends the run now and delivers the text collected so far.
    void finish();
    // Ends the run without delivering anything.
    void stopListening();

signals:
    void isListeningChanged(bool isListening);
    void recognizedTextChanged(const QString& text);
    void errorMessageChanged(const QString& text);

private:
    void handle(const std::optional<SpeechRecognitionResult>& result,
                const std::optional<SpeechRecognitionError>& error);
    void restartSilenceTimer();
    void endAudio();
    void setListening(bool listening);
    void setRecognizedText(const QString& text);
    void setErrorMessage(const QString& text);

    Clock& clock_;
    AudioInputFactory createAudioInput_;
    const QString locale_ = QStringLiteral("de-DE");
    std::unique_ptr<SpeechRecognizer> speechRecognizer_;
    bool isAvailable_ = false;

    bool isListening_ = false;
    QString recognizedText_;
    QString errorMessage_;
    bool isStopping_ = false;
    bool awaitingFinalText_ = false;  // finish() ended a service run's audio and waits for its text
    std::function<void(const QString&)> onResult_;

    std::shared_ptr<SpeechRecognitionRequest> recognitionRequest_;
    std::unique_ptr<SpeechRecognitionTask> recognitionTask_;
    std::unique_ptr<AudioInput> audioEngine_;
    std::unique_ptr<Timer> silenceTimer_;
    std::unique_ptr<Timer> cooldownTimer_;
    std::unique_ptr<Timer> finishWaitTimer_;
};
