#pragma once

#include "platform/AudioInput.h"

#include <deque>
#include <functional>
#include <vector>

// Copies of captured buffers that arrived while nobody could take them, up to
// maxFrames (the oldest go first). One thread keeps and drains; not shared.
class AudioBacklog {
public:
    explicit AudioBacklog(qsizetype maxFrames)
        : maxFrames_(maxFrames)
    {
    }

    void keep(const AudioBuffer& buffer);
    // Hands every kept buffer to sink, oldest first, and forgets them.
    void drain(const std::function<void(const AudioBuffer&)>& sink);

private:
    struct Held {
        std::vector<float> samples;
        qsizetype frameCount = 0;
        AudioFormat format;
    };

    qsizetype maxFrames_;
    qsizetype frames_ = 0;
    std::deque<Held> held_;
};
