#pragma once

#include <QString>

#include <cstdint>
#include <cstddef>

struct ps_decoder_s;

namespace SphinxUtterance {

// Decodes the samples as one whole utterance, for the result to be read from
// the decoder; its estimate of the noise level carries over between calls.
// False, with a reason naming `decoderName` ("the phone decoder"), when the
// decoder cannot start or rejects the audio.
bool decodeWhole(ps_decoder_s* decoder, const int16_t* samples, size_t count, const QString& decoderName,
                 QString* error);

} // namespace SphinxUtterance
