#include "tests/support/WavWriter.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace WavWriter {
namespace {

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

}  // namespace

QByteArray encode(const AudioFormat& format, const std::vector<float>& interleaved, Options options)
{
    const bool isFloat = options.encoding != Encoding::int16;
    const quint16 bits = isFloat ? 32 : 16;
    const quint16 blockAlign = quint16(format.channelCount * bits / 8);

    QByteArray samples;
    for (float value : interleaved) {
        if (isFloat) {
            quint32 raw;
            std::memcpy(&raw, &value, sizeof raw);
            put32(samples, raw);
        } else {
            const float clamped = std::clamp(value, -1.0f, 1.0f);
            put16(samples, quint16(qint16(std::lround(clamped * 32767.0f))));
        }
    }

    QByteArray fmt;
    const bool extensible = options.encoding == Encoding::float32Extensible;
    put16(fmt, extensible ? 0xFFFE : (isFloat ? 3 : 1));
    put16(fmt, quint16(format.channelCount));
    put32(fmt, quint32(format.sampleRate));
    put32(fmt, quint32(format.sampleRate) * blockAlign);
    put16(fmt, blockAlign);
    put16(fmt, bits);
    if (extensible) {
        put16(fmt, 22);    // extension size
        put16(fmt, bits);  // valid bits
        put32(fmt, 0);     // channel mask
        put16(fmt, 3);     // sub-format GUID: IEEE float ...
        fmt.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }

    QByteArray body("WAVE");
    body.append("fmt ");
    put32(body, quint32(fmt.size()));
    body.append(fmt);
    if (options.listChunkBeforeData) {
        const QByteArray info("INFOISFT\x05\x00\x00\x00test\x00", 17);
        body.append("LIST");
        put32(body, quint32(info.size()));
        body.append(info);
        body.append('\0');  // pad to even length
    }
    body.append("data");
    put32(body, quint32(samples.size()));
    body.append(samples);

    QByteArray out("RIFF");
    put32(out, quint32(body.size()));
    out.append(body);
    return out;
}

bool write(const QString& path, const AudioFormat& format, const std::vector<float>& interleaved, Options options)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = encode(format, interleaved, options);
    return file.write(bytes) == bytes.size();
}

std::vector<float> sine(const AudioFormat& format, double seconds, double frequency, double amplitude,
                        const std::vector<float>& channelGains)
{
    const auto frames = static_cast<size_t>(seconds * format.sampleRate);
    std::vector<float> out(frames * size_t(format.channelCount));
    for (size_t i = 0; i < frames; ++i) {
        const float v = float(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / format.sampleRate));
        for (int c = 0; c < format.channelCount; ++c) {
            const float gain = size_t(c) < channelGains.size() ? channelGains[size_t(c)] : 1.0f;
            out[i * size_t(format.channelCount) + size_t(c)] = v * gain;
        }
    }
    return out;
}

}  // namespace WavWriter
