#pragma once

#include "dictation/DictationServices.h"
#include "platform/AudioFileInput.h"

#include <QString>
#include <QStringList>

#include <optional>

class AppSettings;

// `parlovox --transcribe FILE.wav [--fast]`: runs one recording through the
// dictation controller with the WAV file as the microphone and copies the final
// text to the clipboard when asked. Of the platform's dictation services it uses
// the key store, the clock's timers and the clipboard; errors are printed on standard error.
class TranscribeCommand {
public:
    struct Options {
        QString wavPath;
        bool fast = false;  // deliver the file as fast as possible instead of in real time
    };

    enum ExitCode { success = 0, failed = 1, usageError = 2, missingAPIKey = 3, connectionFailed = 4 };

    // Nothing when the arguments do not ask for a transcription; *error is set
    // when they do but are malformed.
    static std::optional<Options> parse(const QStringList& arguments, QString* error);

    TranscribeCommand(Options options, AppSettings& settings, const DictationServices& platform, AudioFiles files,
                      bool useClipboard);

    // Runs the event loop until the text is there or the recording failed; an ExitCode.
    int run();
    // The final text after a successful run.
    QString text() const { return text_; }

private:
    Options options_;
    AppSettings& settings_;
    DictationServices platform_;
    AudioFiles files_;
    bool useClipboard_;
    QString text_;
};
