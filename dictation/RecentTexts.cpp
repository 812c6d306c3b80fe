#include "dictation/RecentTexts.h"

void RecentTexts::add(const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    texts_.removeAll(text);
    texts_.prepend(text);
    if (texts_.size() > capacity)
        texts_.resize(capacity);
}

QString RecentTexts::label(const QString& text)
{
    const QString line = text.simplified();
    if (line.size() <= labelLength)
        return line;
    qsizetype cut = labelLength - 1;
    // Never half of a surrogate pair.
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.left(cut) + QChar(0x2026);
}
