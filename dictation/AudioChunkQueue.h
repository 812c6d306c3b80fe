#pragma once

#include <QByteArray>

#include <deque>
#include <mutex>
#include <optional>

// Hands converted audio from the capture thread to the main thread in capture
// order: chunks and level readings in one queue. push() runs on the capture
// thread, pop() on the main thread; both only hold the lock for the copy.
class AudioChunkQueue {
public:
    struct Entry {
        enum class Kind { chunk, level };
        Kind kind = Kind::chunk;
        QByteArray chunk;  // for Kind::chunk
        float level = 0;   // for Kind::level
    };

    // True when the queue was empty before: the one push that must wake the reader.
    bool pushChunk(const QByteArray& chunk);
    bool pushLevel(float level);

    // The oldest entry, or nothing when the queue is empty.
    std::optional<Entry> pop();

private:
    bool push(Entry entry);

    std::mutex mutex_;
    std::deque<Entry> entries_;
};
