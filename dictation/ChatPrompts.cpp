#include "dictation/ChatPrompts.h"

namespace ChatPrompts {

namespace {

QString typeSentence(TextImprovementType type)
{
    switch (type) {
    case TextImprovementType::spellcheck:
        return QStringLiteral("Du bist ein Rechtschreib-Korrektur-Assistent. Korrigiere nur Rechtschreibfehler und "
                              "Tippfehler, ohne den Stil oder Ton zu verändern. ");
    case TextImprovementType::grammar:
        return QStringLiteral("Du bist ein Grammatik-Korrektur-Assistent. Korrigiere nur grammatikalische Fehler, "
                              "ohne den Stil oder Ton zu verändern. ");
    case TextImprovementType::clarity:
        return QStringLiteral("Du bist ein Text-Verbesserungs-Assistent. Verbessere die Klarheit und Lesbarkeit, "
                              "behalte aber den ursprünglichen Ton und Stil bei. ");
    case TextImprovementType::professional:
        return QStringLiteral("Du bist ein professioneller Schreib-Assistent. Mache den Text professioneller und "
                              "formeller, korrigiere Fehler und verbessere die Formulierung. ");
    }
    return {};
}

QString typeInstruction(TextImprovementType type)
{
    switch (type) {
    case TextImprovementType::spellcheck:
        return QStringLiteral("Korrigiere nur die Rechtschreibfehler und Tippfehler in diesem Text.\n"
                              "Behalte den Ton, Stil und alle anderen Aspekte EXAKT bei.\n");
    case TextImprovementType::grammar:
        return QStringLiteral("Korrigiere nur grammatikalische Fehler in diesem Text.\n"
                              "Behalte den Ton, Stil und Wortlaut so nah wie möglich am Original.\n");
    case TextImprovementType::clarity:
        return QStringLiteral("Verbessere die Klarheit und Lesbarkeit dieses Textes.\n"
                              "Behalte den ursprünglichen Ton und persönlichen Stil bei.\n"
                              "Mache ihn nur verständlicher, nicht formeller.\n");
    case TextImprovementType::professional:
        return QStringLiteral("Verbessere diesen Text für einen professionellen, beruflichen Kontext.\n"
                              "Korrigiere Fehler, verbessere Formulierungen und mache ihn formeller.\n"
                              "Behalte die Kernaussage bei, aber optimiere für professionelle Kommunikation.\n");
    }
    return {};
}

QString closingLine(TextImprovementType type)
{
    switch (type) {
    case TextImprovementType::spellcheck:
    case TextImprovementType::grammar:
        return QStringLiteral("\nAntworte NUR mit dem korrigierten Text, ohne Erklärungen.\n\nText: ");
    case TextImprovementType::clarity:
    case TextImprovementType::professional:
        return QStringLiteral("\nAntworte NUR mit dem verbesserten Text, ohne Erklärungen.\n\nText: ");
    }
    return {};
}

} // namespace

QString languageName(TranscriptionLanguage language)
{
    switch (language) {
    case TranscriptionLanguage::german:
        return QStringLiteral("Deutsch (Hochdeutsch)");
    case TranscriptionLanguage::swissGerman:
        return QStringLiteral("Schweizerdeutsch (Zürichdeutsch)");
    case TranscriptionLanguage::english:
        return QStringLiteral("English");
    }
    return {};
}

QString improvementSystemPrompt(TextImprovementType type, TranscriptionLanguage language)
{
    return typeSentence(type) + QStringLiteral("Antworte IMMER in ") + languageName(language)
        + QStringLiteral(". Niemals in eine andere Sprache übersetzen — behalte die Sprache des Input-Textes exakt bei.");
}

QString improvementUserPrompt(const QString& text, TextImprovementType type, TranscriptionLanguage language)
{
    return typeInstruction(type) + QStringLiteral("WICHTIG: Antworte ausschliesslich in ") + languageName(language)
        + QStringLiteral(". Übersetze den Text NICHT in eine andere Sprache.") + closingLine(type) + text;
}

QString swissGermanSystemPrompt()
{
    return QStringLiteral("Du bist ein Experte für Schweizerdeutsch (Zürichdeutsch) und übersetzt Hochdeutsch in "
                          "authentisches Schweizerdeutsch.");
}

QString swissGermanUserPrompt(const QString& text)
{
    return QStringLiteral("Übersetze den folgenden hochdeutschen Text in authentisches Schweizerdeutsch (Zürichdeutsch).\n"
                          "Behalte die Bedeutung genau bei, aber verwende typische schweizerdeutsche Ausdrücke, "
                          "Grammatik und Rechtschreibung.\n"
                          "Antworte NUR mit der schweizerdeutschen Übersetzung, ohne zusätzliche Erklärungen.\n\nText: ")
        + text;
}

} // namespace ChatPrompts
