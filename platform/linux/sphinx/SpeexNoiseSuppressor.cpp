#include "platform/linux/sphinx/SpeexNoiseSuppressor.h"

#include <speex/speex_preprocess.h>

SpeexNoiseSuppressor::SpeexNoiseSuppressor(Settings settings)
    : state_(speex_preprocess_state_init(kFrameSamples, kSampleRate))
{
    int on = 1;
    int gain = settings.gainControl ? 1 : 0;
    int suppress = settings.suppressDecibels;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC, &gain);
}

SpeexNoiseSuppressor::~SpeexNoiseSuppressor() { speex_preprocess_state_destroy(state_); }

const std::vector<int16_t>& SpeexNoiseSuppressor::process(const int16_t* samples, std::size_t count)
{
    pending_.insert(pending_.end(), samples, samples + count);
    const std::size_t whole = pending_.size() / kFrameSamples * kFrameSamples;
    output_.assign(pending_.begin(), pending_.begin() + std::ptrdiff_t(whole));
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(whole));
    for (std::size_t at = 0; at < whole; at += kFrameSamples)
        speex_preprocess_run(state_, output_.data() + at);
    return output_;
}
