#include "protocol/VoiceModePrompt.h"

#include <QStringList>

QString voiceModePrompt()
{
    return QStringList{
        QStringLiteral("VOICE MODE AKTIV — Der Benutzer interagiert per Spracheingabe und hoert Antworten per TTS."),
        QStringLiteral("Regeln:"),
        QStringLiteral("- Fasse dich KURZ. Maximal 2-3 Saetze pro Antwort."),
        QStringLiteral("- Wenn du eine Frage stellst, beginne die Zeile mit [FRAGE]"),
        QStringLiteral("- Wenn du Optionen anbietest, nummeriere sie: 1. ... 2. ..."),
        QStringLiteral("- Wenn du mit einem Task fertig bist, schreibe [FERTIG] auf eine eigene Zeile."),
        QStringLiteral("- Wenn ein Fehler auftritt, schreibe [FEHLER] gefolgt von kurzer Beschreibung."),
        QStringLiteral("- Erklaere NICHT was du tust waehrend du Tools benutzt — Status-Updates kommen automatisch."),
    }.join(QLatin1Char('\n'));
}
