#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

namespace webrtc {
class AudioProcessing;
}

// Says whether a recording has held speech yet, from the 24 kHz 16-bit mono
// PCM the recording streams: the WebRTC voice-activity detector judges every
// 10 ms, and 150 ms of voice in a row count as speech. Room tone, hum and
// steady noise stay below that; quiet speech does not. One per recording;
// one thread at a time.
class SpeechPresenceDetector {
public:
    static constexpr int kSampleRate = 24000;
    static constexpr int kFrameSamples = kSampleRate / 100;  // the detector's 10 ms
    static constexpr int kVoicedFramesForSpeech = 15;

    SpeechPresenceDetector();
    ~SpeechPresenceDetector();

    SpeechPresenceDetector(const SpeechPresenceDetector&) = delete;
    SpeechPresenceDetector& operator=(const SpeechPresenceDetector&) = delete;

    // Judges the chunk's samples (a frame may span chunks); true once speech has been heard.
    bool append(const QByteArray& pcm);
    bool speechHeard() const { return speechHeard_; }

private:
    void judgeFrame();

    std::unique_ptr<webrtc::AudioProcessing> detector_;
    std::vector<float> frame_;   // the samples of the 10 ms frame being filled
    std::vector<float> output_;  // what the library writes back; unused
    int voicedRun_ = 0;
    bool speechHeard_ = false;
};
