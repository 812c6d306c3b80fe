#include "protocol/LineFramer.h"

LineFramer::LineFramer(qsizetype maxLine)
    : maxLine_(maxLine)
{
}

LineFramer::Output LineFramer::append(const QByteArray& bytes)
{
    // Only the new bytes are searched, and a line already too long is not
    // kept: the work per chunk is linear in the chunk.
    Output out;
    qsizetype from = 0;
    if (discarding_) {
        const qsizetype end = bytes.indexOf('\n');
        if (end < 0)
            return out;
        discarding_ = false;
        from = end + 1;
    }
    for (qsizetype end = bytes.indexOf('\n', from); end >= 0; end = bytes.indexOf('\n', from)) {
        const qsizetype length = pending_.size() + (end - from);
        if (length > maxLine_) {
            ++out.dropped;
        } else if (length > 0) {
            pending_.append(bytes.constData() + from, end - from);
            out.lines.append(std::move(pending_));
        }
        pending_.clear();
        from = end + 1;
    }
    const qsizetype rest = bytes.size() - from;
    if (rest > maxLine_ - pending_.size()) {
        ++out.dropped;
        discarding_ = true;
        pending_.clear();
    } else {
        pending_.append(bytes.constData() + from, rest);
    }
    return out;
}

void LineFramer::clear()
{
    pending_.clear();
    discarding_ = false;
}
