#include "dictation/SpeechGate.h"

#include "dictation/SpeechPresenceDetector.h"

SpeechGate::SpeechGate(std::unique_ptr<SpeechPresenceDetector> detector, std::function<void()> onSpeech, Sink sink)
    : detector_(std::move(detector))
    , onSpeech_(std::move(onSpeech))
    , sink_(std::move(sink))
    , open_(!detector_)
{
}

SpeechGate::~SpeechGate() = default;

void SpeechGate::append(const QByteArray& pcm)
{
    if (open_) {
        sink_(pcm);
        return;
    }
    held_.push_back(pcm);
    heldBytes_ += pcm.size();
    while (heldBytes_ > kHeldBytes && held_.size() > 1) {
        heldBytes_ -= held_.front().size();
        held_.pop_front();
    }
    if (!detector_->append(pcm))
        return;
    open_ = true;
    if (onSpeech_)
        onSpeech_();
    std::deque<QByteArray> held = std::exchange(held_, {});
    heldBytes_ = 0;
    for (const QByteArray& chunk : held)
        sink_(chunk);
}
