#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace webrtc {
class AudioFrame;
class AudioProcessing;
}

// The 16 kHz stream with its steady noise taken out (WebRTC noise suppression,
// level high), for the phone check's second hearing of a spotted phrase. It
// works in 10 ms frames and learns the noise as the stream goes, so one
// suppressor follows one stream from its start; a frame that spans two buffers
// is completed by the next. One thread at a time.
class SphinxNoiseSuppressor {
public:
    static constexpr int kFrameSamples = 160;  // 10 ms at 16 kHz

    SphinxNoiseSuppressor();
    ~SphinxNoiseSuppressor();

    SphinxNoiseSuppressor(const SphinxNoiseSuppressor&) = delete;
    SphinxNoiseSuppressor& operator=(const SphinxNoiseSuppressor&) = delete;

    // False when the library could not be set up; process() then yields nothing.
    bool available() const { return bool(processor_); }
    // Appends the cleaned samples of every 10 ms frame the input completes.
    void process(const int16_t* samples, size_t count, std::vector<int16_t>& cleaned);

private:
    std::unique_ptr<webrtc::AudioProcessing> processor_;
    std::unique_ptr<webrtc::AudioFrame> frame_;  // the 10 ms being filled, then cleaned in place
    size_t filled_ = 0;
};
