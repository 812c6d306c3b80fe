#include "platform/linux/audio/WavFile.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

constexpr quint16 kFormatPCM = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;
// Writers that stream to a pipe cannot know the length and leave this in the header.
constexpr quint32 kUnknownLength = 0xFFFFFFFF;

quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }

std::optional<WavFile> fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

}  // namespace

std::optional<WavFile> WavFile::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Cannot open WAV file %1: %2").arg(path, file.errorString()));
    return parse(file.readAll(), error);
}

std::optional<WavFile> WavFile::parse(const QByteArray& bytes, QString* error)
{
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail(error, QStringLiteral("Not a RIFF/WAVE file"));

    bool haveFormat = false;
    quint16 encoding = 0;
    quint16 bitsPerSample = 0;
    quint16 blockAlign = 0;
    WavFile wav;

    qint64 offset = 12;
    while (offset + 8 <= size) {
        const char* id = data + offset;
        const quint32 declared = u32(data + offset + 4);
        const qint64 body = offset + 8;
        const qint64 available = size - body;

        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (declared < 16 || qint64(declared) > available)
                return fail(error, QStringLiteral("Truncated WAV format chunk"));
            const char* fmt = data + body;
            encoding = u16(fmt);
            wav.format.channelCount = u16(fmt + 2);
            wav.format.sampleRate = int(u32(fmt + 4) > 0x7FFFFFFF ? 0 : u32(fmt + 4));
            blockAlign = u16(fmt + 12);
            bitsPerSample = u16(fmt + 14);
            if (encoding == kFormatExtensible) {
                if (declared < 26)
                    return fail(error, QStringLiteral("Truncated WAV extensible format chunk"));
                encoding = u16(fmt + 24);  // first two bytes of the sub-format GUID
            }
            if (wav.format.channelCount == 0)
                return fail(error, QStringLiteral("WAV file has no channels"));
            if (wav.format.sampleRate == 0)
                return fail(error, QStringLiteral("WAV file has no valid sample rate"));
            const bool int16 = encoding == kFormatPCM && bitsPerSample == 16;
            const bool float32 = encoding == kFormatFloat && bitsPerSample == 32;
            if (!int16 && !float32)
                return fail(error, QStringLiteral("Unsupported WAV sample format (encoding %1, %2 bits); "
                                                  "16-bit integer or 32-bit float PCM is needed")
                                       .arg(encoding)
                                       .arg(bitsPerSample));
            if (blockAlign != wav.format.channelCount * (bitsPerSample / 8))
                return fail(error, QStringLiteral("Inconsistent WAV block alignment %1").arg(blockAlign));
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat)
                return fail(error, QStringLiteral("WAV data chunk comes before the format chunk"));
            qint64 length = declared;
            if (declared == kUnknownLength)
                length = available;
            else if (length > available)
                return fail(error, QStringLiteral("Truncated WAV data: %1 bytes declared, %2 present")
                                       .arg(length)
                                       .arg(available));
            const qint64 frames = length / blockAlign;
            const qint64 count = frames * wav.format.channelCount;
            wav.samples.resize(size_t(count));
            const char* in = data + body;
            if (bitsPerSample == 16) {
                for (qint64 i = 0; i < count; ++i)
                    wav.samples[size_t(i)] = float(qFromLittleEndian<qint16>(in + 2 * i)) / 32768.0f;
            } else {
                for (qint64 i = 0; i < count; ++i) {
                    const quint32 raw = u32(in + 4 * i);
                    std::memcpy(&wav.samples[size_t(i)], &raw, sizeof(float));
                }
            }
            return wav;
        }
        // Other chunks (LIST, fact, cue, ...) are skipped; bodies are padded to even length.
        offset = body + qint64(declared) + (declared & 1);
    }
    if (!haveFormat)
        return fail(error, QStringLiteral("WAV file has no format chunk"));
    return fail(error, QStringLiteral("WAV file has no data chunk"));
}
