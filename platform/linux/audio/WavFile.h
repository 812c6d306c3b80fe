#pragma once

#include "platform/AudioInput.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// PCM audio read from a RIFF/WAVE file: 16-bit integer or 32-bit float
// samples, any rate and channel count, converted to interleaved float.
struct WavFile {
    AudioFormat format;
    std::vector<float> samples;  // frameCount() * format.channelCount values

    qsizetype frameCount() const
    {
        return format.channelCount > 0 ? qsizetype(samples.size()) / format.channelCount : 0;
    }

    // Nothing, with a reason in *error, for a file that is missing, malformed or truncated.
    static std::optional<WavFile> load(const QString& path, QString* error = nullptr);
    static std::optional<WavFile> parse(const QByteArray& bytes, QString* error = nullptr);
};
