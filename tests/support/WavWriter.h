#pragma once

#include "platform/AudioInput.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Builds WAV files in tests, so fixtures are made at test time rather than checked in.
namespace WavWriter {

enum class Encoding { int16, float32, float32Extensible };

struct Options {
    Encoding encoding = Encoding::int16;
    bool listChunkBeforeData = false;  // an odd-sized LIST chunk, as many editors write
};

QByteArray encode(const AudioFormat& format, const std::vector<float>& interleaved, Options options = {});
bool write(const QString& path, const AudioFormat& format, const std::vector<float>& interleaved, Options options = {});

// A sine tone on every channel (channel c scaled by channelGains[c] when given).
std::vector<float> sine(const AudioFormat& format, double seconds, double frequency, double amplitude,
                        const std::vector<float>& channelGains = {});

}  // namespace WavWriter
