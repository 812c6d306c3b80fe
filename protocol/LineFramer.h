#pragma once

#include <QByteArray>
#include <QList>

#include <limits>

// Cuts a byte stream into lines at line feeds; empty lines are skipped and an
// unterminated tail waits for more bytes. With a length limit, a longer line is
// dropped whole, including what of it arrives later.
class LineFramer {
public:
    static constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    // What the daemon accepts from a client.
    static constexpr qsizetype daemonLineLimit = 1024 * 1024;

    explicit LineFramer(qsizetype maxLine = unlimited);

    struct Output {
        QList<QByteArray> lines;  // complete, non-empty lines without their line feed
        int dropped = 0;          // lines dropped for their length
    };
    Output append(const QByteArray& bytes);

    // The bytes after the last line feed.
    const QByteArray& pending() const { return pending_; }
    qsizetype pendingSize() const { return pending_.size(); }
    qsizetype maxLine() const { return maxLine_; }
    void clear();

private:
    qsizetype maxLine_;
    QByteArray pending_;
    bool discarding_ = false;  // inside an overlong line until its line feed
};
