#include "platform/linux/sphinx/SphinxUtterance.h"

#include <pocketsphinx.h>

bool SphinxUtterance::decodeWhole(ps_decoder_s* decoder, const int16_t* samples, size_t count,
                                  const QString& decoderName, QString* error)
{
    // No new stream: the decoder's estimate of the noise level carries over
    // from what it decoded before, the same microphone. A second of audio is
    // too short to learn it afresh (bench/wake_det: 3 phrases in 100 fewer at 20 dB).
    if (ps_start_utt(decoder) < 0) {
        *error = decoderName + QStringLiteral(" cannot start an utterance");
        return false;
    }
    const bool processed = ps_process_raw(decoder, samples, count, FALSE, TRUE) >= 0;
    ps_end_utt(decoder);
    if (!processed) {
        *error = decoderName + QStringLiteral(" rejected the audio");
        return false;
    }
    return true;
}
