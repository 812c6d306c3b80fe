#include "common/UuidText.h"

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuidText(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QChar* characters = text.constData();
    for (qsizetype i = 0; i < 36; ++i) {
        const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
        const char16_t u = characters[i].unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (hyphenSlot ? u != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}
