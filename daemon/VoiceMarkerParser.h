#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Reads the voice-mode markers out of a text Claude wrote: [FERTIG] (done),
// [FEHLER] (failure with a description) and [FRAGE] (a question, with options
// numbered inline or one per line, as the terminal monitor reads them, or
// listed after "Optionen:"). [FERTIG] wins over [FEHLER], which wins over [FRAGE].
class VoiceMarkerParser {
public:
    struct Marker {
        enum class Kind { question, completed, error };
        Kind kind = Kind::question;
        QString text;  // the question, the summary or the error message
        QStringList options;

        bool operator==(const Marker&) const = default;
    };

    static std::optional<Marker> parse(const QString& text);
};
