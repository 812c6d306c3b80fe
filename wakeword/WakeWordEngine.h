#pragma once

#include "platform/SpeechRecognizer.h"
#include "wakeword/WakePhraseMatcher.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AudioInput;
class Clock;
class Timer;

// Listens to its own microphone with a speech recognizer and reports when the
// wake phrase appears in the running transcript. Request and task are replaced
// every 45 s while listening; pauseForCapture() hands the microphone back
// while a recording runs, and the three resume steps take it again.
//
// Threads: everything runs on the thread that made the engine (the main
// thread) except the audio tap, which only appends buffers to the current
// request (read through an atomic reference), keeps them while there is none
// (its backlog is the tap's own) and counts them.
class WakeWordEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    Q_PROPERTY(QString lastPartial READ lastPartial NOTIFY lastPartialChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    static constexpr std::chrono::milliseconds kRestartInterval{45'000};
    static constexpr std::chrono::milliseconds kDetectionDebounce{2'000};
    static constexpr int kTapFrames = 1024;
    static constexpr int kProgressEvery = 200;
    // Audio kept while no request takes it; older audio is dropped.
    static constexpr int kBacklogSeconds = 2;

    WakeWordEngine(SpeechRecognizerFactory& recognizers, std::unique_ptr<AudioInput> audioInput, Clock& clock,
                   QLocale userLocale = QLocale::system(), QObject* parent = nullptr);
    ~WakeWordEngine() override;

    bool isListening() const { return isListening_; }
    QString lastPartial() const { return lastPartial_; }
    // Null when there is none.
    QString errorMessage() const { return errorMessage_; }

    QString wakeWord() const { return wakeWord_; }
    // Stored as given: the owner passes the normalised phrase (normalizeWakeWord).
    void setWakeWord(const QString& phrase) { wakeWord_ = phrase; }
    QString normalizeWakeWord(const QString& phrase) const { return matcher_.normalize(phrase); }
    QString localeIdentifier() const { return locale_; }
    // Takes effect with reloadRecognizer().
    void setLocaleIdentifier(const QString& identifier) { locale_ = identifier; }
    void setOnWakeWordDetected(std::function<void()> callback) { onWakeWordDetected_ = std::move(callback); }
    // The candidate of the last accepted match.
    QString lastMatchedCandidate() const { return lastMatchedCandidate_; }

    void start();
    void stop();
    void pauseForCapture();
    void beginAudioEngine();
    void startRecognitionTask();
    void scheduleRestartTimer();
    void stopRecognitionTask();
    void reloadRecognizer();

signals:
    void isListeningChanged(bool isListening);
    void lastPartialChanged(const QString& lastPartial);
    void errorMessageChanged(const QString& errorMessage);

private:
    // Shared with the audio tap, which must not reach the engine itself.
    struct TapState {
        std::atomic<std::shared_ptr<SpeechRecognitionRequest>> request;
        std::atomic<int> bufferCount{0};
    };

    void handle(const std::optional<SpeechRecognitionResult>& result,
                const std::optional<SpeechRecognitionError>& error);
    void checkForMatch(const QString& transcript);
    void stopAudioEngine();
    void setListening(bool listening);
    void setLastPartial(const QString& text);
    void setErrorMessage(const QString& text);

    SpeechRecognizerFactory& recognizers_;
    std::unique_ptr<AudioInput> audioInput_;
    Clock& clock_;
    WakePhraseMatcher matcher_;

    bool isListening_ = false;
    QString lastPartial_;
    QString errorMessage_;
    QString wakeWord_;
    QString locale_ = QStringLiteral("de-DE");
    std::function<void()> onWakeWordDetected_;
    std::unique_ptr<SpeechRecognizer> speechRecognizer_;
    std::unique_ptr<SpeechRecognitionTask> recognitionTask_;
    bool audioRunning_ = false;
    std::unique_ptr<Timer> restartTimer_;
    std::optional<std::chrono::steady_clock::time_point> lastDetectionAt_;  // none: the distant past
    QString lastLoggedPartial_;
    QString lastMatchedCandidate_;
    std::shared_ptr<TapState> tap_;
};
