#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the voice-mode markers Claude writes: [FERTIG] (done), [FEHLER]
// (failure with a description) and [FRAGE] (a question with options). The
// daemon reads whole message texts with parse(); the terminal monitor cuts the
// marker's block out of the screen itself and uses the pieces, so both read a
// question, its options and an error message the same way.
class VoiceMarkerParser {
public:
    static constexpr QLatin1StringView completedMarker{"[FERTIG]"};
    static constexpr QLatin1StringView errorMarker{"[FEHLER]"};
    static constexpr QLatin1StringView questionMarker{"[FRAGE]"};

    struct Marker {
        enum class Kind { question, completed, error };
        Kind kind = Kind::question;
        QString text;  // the question, the summary or the error message
        QStringList options;

        bool operator==(const Marker&) const = default;
    };

    // One message text: [FERTIG] wins over [FEHLER], which wins over [FRAGE].
    // A question's options are numbered inline or one per line, or listed
    // after "Optionen:".
    static std::optional<Marker> parse(const QString& text);

    // The question in the text after [FRAGE]: options numbered inline, else
    // those of `lines` that are numbered options. Without text, a stock question.
    static Marker question(const QString& afterMarker, const QStringList& lines);

    // The message in the text after [FEHLER], cut to 80 characters.
    static QString errorMessage(const QString& afterMarker);

    // "1. Ja" gives "Ja"; any other (trimmed) line gives nothing.
    static std::optional<QString> numberedOption(const QString& line);
};
