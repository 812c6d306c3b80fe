#include "wakeword/AudioBacklog.h"

#include <algorithm>

void AudioBacklog::keep(const AudioBuffer& buffer)
{
    if (buffer.frameCount <= 0 || buffer.frameCount > maxFrames_)
        return;
    const size_t values = size_t(buffer.frameCount) * size_t(std::max(buffer.format.channelCount, 0));
    held_.push_back(Held{std::vector<float>(buffer.samples, buffer.samples + values), buffer.frameCount, buffer.format});
    frames_ += buffer.frameCount;
    while (frames_ > maxFrames_) {
        frames_ -= held_.front().frameCount;
        held_.pop_front();
    }
}

void AudioBacklog::drain(const std::function<void(const AudioBuffer&)>& sink)
{
    for (const Held& h : held_)
        sink(AudioBuffer{h.samples.data(), h.frameCount, h.format});
    held_.clear();
    frames_ = 0;
}
