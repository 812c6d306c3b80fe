#include "protocol/LineFramer.h"

LineFramer::LineFramer(qsizetype maxLine)
    : maxLine_(maxLine)
{
}

LineFramer::Output LineFramer::append(const QByteArray& bytes)
{
    Output out;
    pending_.append(bytes);
    qsizetype start = 0;
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n', start)) {
        const qsizetype length = end - start;
        if (discarding_) {
            discarding_ = false;
        } else if (length > maxLine_) {
            ++out.dropped;
        } else if (length > 0) {
            out.lines.append(pending_.mid(start, length));
        }
        start = end + 1;
    }
    pending_.remove(0, start);
    if (pending_.size() > maxLine_) {
        if (!discarding_)
            ++out.dropped;
        discarding_ = true;
        pending_.clear();
    }
    return out;
}

void LineFramer::clear()
{
    pending_.clear();
    discarding_ = false;
}
