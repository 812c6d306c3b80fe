#pragma once

#include "settings/Enumerations.h"

#include <QString>

namespace WakePhrase {

// The phrase that starts a hands-free dictation until the user sets another.
inline const QString defaultPhrase = QStringLiteral("Hey Vorni");

// The phrase is recognised in the language the user dictates in.
inline QString recognitionLocale(TranscriptionLanguage language)
{
    return language == TranscriptionLanguage::english ? QStringLiteral("en-US") : QStringLiteral("de-DE");
}

} // namespace WakePhrase
