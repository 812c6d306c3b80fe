#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SpeexPreprocessState_;

// Cleans 16 kHz speech before spotting with speexdsp's preprocessor: noise
// suppression (and optionally gain control) on 20 ms frames. Samples that do
// not fill a frame wait for the next call, so the output lags by up to 20 ms.
class SpeexNoiseSuppressor {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kFrameSamples = 320;

    struct Settings {
        int suppressDecibels = -15;  // the most noise is lowered by
        bool gainControl = false;
    };

    explicit SpeexNoiseSuppressor(Settings settings);
    ~SpeexNoiseSuppressor();
    SpeexNoiseSuppressor(const SpeexNoiseSuppressor&) = delete;
    SpeexNoiseSuppressor& operator=(const SpeexNoiseSuppressor&) = delete;

    // The cleaned whole frames the samples complete; valid until the next call.
    const std::vector<int16_t>& process(const int16_t* samples, std::size_t count);

private:
    SpeexPreprocessState_* state_;
    std::vector<int16_t> pending_;
    std::vector<int16_t> output_;
};
