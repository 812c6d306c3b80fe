#pragma once

#include <QByteArray>

#include <deque>
#include <functional>
#include <memory>

class SpeechPresenceDetector;

// Holds a recording's audio until speech is heard, then lets it through: the
// held audio first, in order, then every chunk as it comes. While it waits it
// keeps the last kHeldBytes (30 s), so a late start still reaches the service
// with its lead-in; anything older is silence by then. Without a detector it
// is open from the start. Main thread only.
class SpeechGate {
public:
    using Sink = std::function<void(const QByteArray& pcm)>;

    static constexpr qsizetype kHeldBytes = 30 * 24000 * 2;  // 30 s of 24 kHz 16-bit mono

    // onSpeech runs once, when speech is first heard, before the held audio goes to sink.
    SpeechGate(std::unique_ptr<SpeechPresenceDetector> detector, std::function<void()> onSpeech, Sink sink);
    ~SpeechGate();

    SpeechGate(const SpeechGate&) = delete;
    SpeechGate& operator=(const SpeechGate&) = delete;

    void append(const QByteArray& pcm);
    // Speech was heard (or nothing is judged): the audio goes through.
    bool isOpen() const { return open_; }

private:
    std::unique_ptr<SpeechPresenceDetector> detector_;
    std::function<void()> onSpeech_;
    Sink sink_;
    std::deque<QByteArray> held_;
    qsizetype heldBytes_ = 0;
    bool open_ = false;
};
