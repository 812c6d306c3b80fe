#pragma once

#include "platform/AudioFileInput.h"
#include "settings/WakePhrase.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SpeechRecognizerFactory;

// `parlovox --listen FILE.wav [--wake-word PHRASE] [--locale ID]`: runs the
// wake-word engine with the file as its microphone, as fast as it can, and
// prints one line per detection, "<seconds from the start, 2 decimals>
// <matched candidate>". Time inside the run is the audio's time, so the
// debounce and the 45 s restart behave as they would live.
class ListenCommand {
public:
    struct Options {
        QString wavPath;
        QString wakeWord = WakePhrase::defaultPhrase.toLower();
        QString locale = QStringLiteral("de-DE");
    };

    enum ExitCode { success = 0, failed = 1, usageError = 2 };

    // Nothing when the arguments do not ask to listen; *error is set when they
    // do but are malformed.
    static std::optional<Options> parse(const QStringList& arguments, QString* error);

    // The whole command: makes the application object, then the recognizers,
    // keeps standard output for detections and sends log lines to standard error. An ExitCode.
    static int execute(int argc, char* argv[], const Options& options,
                       const std::function<std::unique_ptr<SpeechRecognizerFactory>()>& makeRecognizers,
                       const AudioFiles& files);

    ListenCommand(Options options, SpeechRecognizerFactory& recognizers, AudioFiles files);
    // Runs until the file has been heard; detections go to printDetection.
    int run(const std::function<void(const QString& line)>& printDetection);

private:
    Options options_;
    SpeechRecognizerFactory& recognizers_;
    AudioFiles files_;
};
