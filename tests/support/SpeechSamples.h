#pragma once

#include "platform/linux/audio/WavFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

// The human recordings of the pocketsphinx-testdata package (16 kHz mono).
namespace SpeechSamples {

inline QString dataDir() { return QStringLiteral("/usr/share/pocketsphinx/test/data"); }
inline QString goForward() { return dataDir() + QStringLiteral("/goforward.raw"); }  // "go forward ten meters"

// The read-speech and card-name recordings: none says anything like "hey vorni".
inline QStringList unrelatedSpeech()
{
    QStringList files;
    for (const QString& folder : {QStringLiteral("librivox"), QStringLiteral("cards")}) {
        const QDir dir(dataDir() + QLatin1Char('/') + folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
            files.append(dir.filePath(name));
    }
    return files;
}

// A .raw file is 16 kHz 16-bit mono without a header; anything else a WAV file.
inline std::optional<WavFile> load(const QString& path)
{
    if (!path.endsWith(QStringLiteral(".raw")))
        return WavFile::load(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    WavFile wav;
    wav.format = AudioFormat{16000, 1};
    wav.samples.resize(size_t(bytes.size()) / 2);
    for (size_t i = 0; i < wav.samples.size(); ++i) {
        int16_t sample;
        std::memcpy(&sample, bytes.constData() + 2 * i, 2);
        wav.samples[i] = float(sample) / 32768.0f;
    }
    return wav;
}

// The decoder's input: 16-bit samples, at most maxFrames of them.
inline std::vector<int16_t> pcm16(const WavFile& audio, size_t maxFrames = SIZE_MAX)
{
    std::vector<int16_t> samples;
    for (size_t i = 0; i < audio.samples.size() && i < maxFrames; ++i)
        samples.push_back(int16_t(audio.samples[i] * 32767.0f));
    return samples;
}

} // namespace SpeechSamples
