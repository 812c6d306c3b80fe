#include "dictation/AudioChunkQueue.h"

bool AudioChunkQueue::pushChunk(const QByteArray& chunk)
{
    return push(Entry{Entry::Kind::chunk, chunk, 0});
}

bool AudioChunkQueue::pushLevel(float level)
{
    return push(Entry{Entry::Kind::level, {}, level});
}

bool AudioChunkQueue::push(Entry entry)
{
    std::lock_guard lock(mutex_);
    const bool wasEmpty = entries_.empty();
    entries_.push_back(std::move(entry));
    return wasEmpty;
}

std::optional<AudioChunkQueue::Entry> AudioChunkQueue::pop()
{
    std::lock_guard lock(mutex_);
    if (entries_.empty())
        return std::nullopt;
    Entry entry = std::move(entries_.front());
    entries_.pop_front();
    return entry;
}
