#pragma once

#include "platform/AudioInput.h"

#include <QString>

#include <functional>
#include <memory>

// A recording played as if it were a microphone: the one device is the file.
class AudioFileInput : public AudioInput {
public:
    enum class Pacing { asFastAsPossible, realTime };

    // Runs on the capture thread after the last buffer of the file (not after stop()).
    virtual void setFinishedHandler(std::function<void()> onFinished) = 0;
};

// Recordings for the command-line modes.
struct AudioFiles {
    struct Check {
        QString problem;  // why the file cannot be played; empty when it can
        double seconds = 0;
    };
    std::function<Check(const QString& path)> check;
    std::function<std::unique_ptr<AudioFileInput>(const QString& path, AudioFileInput::Pacing pacing)> open;
};
