#pragma once

#include <QByteArray>
#include <QList>

// Cuts a byte stream into lines at line feeds. A line longer than maxLine is
// dropped whole, including what of it arrives later.
class LineBuffer {
public:
    static constexpr qsizetype maxLine = 1024 * 1024;

    struct Output {
        QList<QByteArray> lines;  // complete, non-empty lines without their line feed
        int dropped = 0;          // lines dropped for their length
    };
    Output append(const QByteArray& bytes);
    qsizetype pendingSize() const { return pending_.size(); }

private:
    QByteArray pending_;
    bool discarding_ = false;  // inside an overlong line until its line feed
};
