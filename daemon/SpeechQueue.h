#pragma once

#include "platform/SpeechOutput.h"

#include <QObject>
#include <QQueue>
#include <QTemporaryDir>

class QProcess;

// Speaks sentences one after another: espeak-ng renders a WAV file, paplay
// plays it on the chosen sink. With a WAV folder the files are kept there
// instead of played (speech-0001.wav, ...), so tests need no sound device.
class SpeechQueue final : public QObject, public SpeechOutput {
    Q_OBJECT
public:
    explicit SpeechQueue(QString wavFolder, QObject* parent = nullptr);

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

    QString wavFolder_;
    QTemporaryDir scratch_;
    QQueue<Item> queue_;
    bool busy_ = false;
    int counter_ = 0;
};
