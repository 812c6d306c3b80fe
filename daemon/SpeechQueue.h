#pragma once

#include "platform/SpeechOutput.h"

#include <QObject>
#include <QQueue>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

class Clock;

// Speaks sentences one after another: espeak-ng renders a WAV file, paplay
// plays it on the chosen sink. With a WAV folder the files are kept there
// instead of played (speech-0001.wav, ...), so tests need no sound device.
// Everything is bounded: the text, the queue and each child's run time.
class SpeechQueue final : public QObject, public SpeechOutput {
    Q_OBJECT
public:
    // About two minutes of speech.
    static constexpr qsizetype maxTextLength = 2000;
    // Waiting texts; a new one beyond this drops the oldest.
    static constexpr qsizetype maxQueued = 20;
    static constexpr std::chrono::milliseconds renderTimeout{30000};
    // paplay may run as long as the audio lasts plus this.
    static constexpr std::chrono::milliseconds playMargin{10000};

    SpeechQueue(QString wavFolder, Clock& clock, QObject* parent = nullptr);
    // Ends the children without their callbacks, which would find the queue half destroyed.
    ~SpeechQueue() override;

    void speak(const QString& text, const QString& voice, const QString& device) override;

private:
    struct Item {
        QString text;
        QString voice;
        QString device;
    };
    void next();
    void render(const Item& item, const QString& file, std::function<void(bool)> done);
    void play(const QString& file, const QString& device, std::function<void()> done);
    void run(const QString& program, const QStringList& arguments, const QByteArray& input,
             std::chrono::milliseconds timeout, std::function<void(bool)> done);

    QString wavFolder_;
    Clock& clock_;
    QTemporaryDir scratch_;
    QQueue<Item> queue_;
    bool busy_ = false;
    int counter_ = 0;
};
