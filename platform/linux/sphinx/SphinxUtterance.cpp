#include "platform/linux/sphinx/SphinxUtterance.h"

#include <pocketsphinx.h>

bool SphinxUtterance::decodeWhole(ps_decoder_s* decoder, const int16_t* samples, size_t count,
                                  const QString& decoderName, QString* error)
{
    // A stream of its own: the decoder's estimate of the noise level would
    // otherwise carry over from whatever it decoded before, and the same audio
    // could be heard differently from one check to the next.
    if (ps_start_stream(decoder) < 0 || ps_start_utt(decoder) < 0) {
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
