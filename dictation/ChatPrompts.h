#pragma once

#include "settings/Enumerations.h"

#include <QString>

// The fixed German prompts of the chat completions requests.
namespace ChatPrompts {

// The language the answer must be written in, as named inside the prompts.
QString languageName(TranscriptionLanguage language);

QString improvementSystemPrompt(TextImprovementType type, TranscriptionLanguage language);
QString improvementUserPrompt(const QString& text, TextImprovementType type, TranscriptionLanguage language);

QString swissGermanSystemPrompt();
QString swissGermanUserPrompt(const QString& text);

} // namespace ChatPrompts
