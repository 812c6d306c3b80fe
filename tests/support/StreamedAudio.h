#pragma once

#include "dictation/AudioStreamingPipe.h"
#include "tests/support/FakeRealtimeServer.h"

#include <QByteArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>
#include <vector>

// What reached the Realtime stand-in against what the recording was, for tests
// that check no audio was lost, swapped or added. Header-only: its users link
// the dictation library.
namespace StreamedAudio {

// The PCM a pipe makes of the same samples, in the microphone's 2048-frame buffers.
inline QByteArray convertDirectly(const AudioFormat& format, const std::vector<float>& samples)
{
    QByteArray pcm;
    auto pipe = AudioStreamingPipe::create(format, [&](const QByteArray& chunk) { pcm += chunk; }, [](float) {});
    const size_t step = 2048 * size_t(format.channelCount);
    for (size_t offset = 0; offset < samples.size(); offset += step) {
        const size_t count = std::min(step, samples.size() - offset);
        pipe->process(AudioBuffer{samples.data() + offset, qsizetype(count / format.channelCount), format});
    }
    return pcm;
}

// The audio of every append of the last connection before its first commit, decoded.
inline QByteArray beforeCommit(const FakeRealtimeServer& realtime)
{
    QByteArray streamed;
    for (const QJsonObject& message : realtime.lastConnection().messages) {
        const QString type = message.value("type").toString();
        if (type == "input_audio_buffer.commit")
            break;
        if (type == "input_audio_buffer.append")
            streamed += QByteArray::fromBase64(message.value("audio").toString().toLatin1());
    }
    return streamed;
}

// The largest difference between two equally long 16-bit PCM streams. The same
// samples differ by the converter's dither at most; a lost or swapped chunk shows as a large step.
inline int largestStep(const QByteArray& got, const QByteArray& want)
{
    const auto* a = reinterpret_cast<const qint16*>(got.constData());
    const auto* b = reinterpret_cast<const qint16*>(want.constData());
    int worst = 0;
    for (qsizetype i = 0; i < std::min(got.size(), want.size()) / 2; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

} // namespace StreamedAudio
