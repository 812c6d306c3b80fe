#pragma once

#include <QString>

// Shortens texts the daemon passes on, so no single message or spoken text
// grows without bound.
namespace TextCut {

// At most maxBytes of UTF-8, cut at a character boundary and marked as cut.
QString toBytes(const QString& text, qsizetype maxBytes);
// At most maxCharacters, cut after the last sentence end that leaves at least
// half of them, else at the last blank, else hard; unmarked (it is spoken).
QString atSentenceEnd(const QString& text, qsizetype maxCharacters);

} // namespace TextCut
