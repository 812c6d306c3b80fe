#include "protocol/VoiceMarkerParser.h"

#include <QRegularExpression>

namespace {

const QString stockQuestion = QStringLiteral("Claude hat eine Frage");

// "Optionen: Ja, Nein" or "Optionen: Ja oder Nein".
QStringList listedOptions(const QString& list)
{
    static const QRegularExpression separator(QStringLiteral("\\s*(?:,|\\boder\\b)\\s*"));
    QStringList options;
    for (QString option : list.split(separator)) {
        option = option.trimmed();
        while (option.endsWith(QLatin1Char('.')) || option.endsWith(QLatin1Char('?')))
            option.chop(1);
        if (!option.isEmpty())
            options.append(option);
    }
    return options;
}

} // namespace

std::optional<QString> VoiceMarkerParser::numberedOption(const QString& line)
{
    static const QRegularExpression lineOption(QStringLiteral(R"(^\d+\.\s+(.+)$)"));
    const QRegularExpressionMatch match = lineOption.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

VoiceMarkerParser::Marker VoiceMarkerParser::question(const QString& afterMarker, const QStringList& lines)
{
    // Options of one word group each; a digit in an option defeats it and the lines take over.
    static const QRegularExpression inlineOptions(QStringLiteral(R"(\d+\.\s+([^0-9]+?)(?=\s*\d+\.\s|\s*$))"));
    Marker question{Marker::Kind::question, afterMarker, {}};
    auto matches = inlineOptions.globalMatch(afterMarker);
    if (matches.hasNext()) {
        bool first = true;
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (first)
                question.text = afterMarker.left(match.capturedStart()).trimmed();
            first = false;
            question.options.append(match.captured(1).trimmed());
        }
    } else {
        for (const QString& line : lines) {
            if (const auto option = numberedOption(line))
                question.options.append(*option);
        }
    }
    if (question.text.isEmpty())
        question.text = stockQuestion;
    return question;
}

QString VoiceMarkerParser::errorMessage(const QString& afterMarker)
{
    return afterMarker.isEmpty() ? QStringLiteral("Unbekannter Fehler") : afterMarker.left(80);
}

std::optional<VoiceMarkerParser::Marker> VoiceMarkerParser::parse(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    const QString joined = lines.join(QLatin1Char(' '));
    if (joined.isEmpty())
        return std::nullopt;

    if (joined.contains(completedMarker)) {
        QString summary = QString(joined).remove(completedMarker).trimmed();
        return Marker{Marker::Kind::completed, summary.isEmpty() ? QStringLiteral("Fertig.") : summary, {}};
    }
    if (const qsizetype at = joined.indexOf(errorMarker); at >= 0)
        return Marker{Marker::Kind::error, errorMessage(joined.mid(at + errorMarker.size()).trimmed()), {}};
    const qsizetype at = joined.indexOf(questionMarker);
    if (at < 0)
        return std::nullopt;

    const QString after = joined.mid(at + questionMarker.size()).trimmed();
    Marker found = question(after, lines);
    static const QRegularExpression optionenLabel(QStringLiteral("\\bOptionen\\s*:"),
                                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch label = optionenLabel.match(after);
    if (found.options.isEmpty() && label.hasMatch()) {
        found.text = after.left(label.capturedStart()).trimmed();
        found.options = listedOptions(after.mid(label.capturedEnd()));
        if (found.text.isEmpty())
            found.text = stockQuestion;
    }
    return found;
}
