#include "daemon/VoiceMarkerParser.h"

#include <QRegularExpression>

namespace {

const QString fertig = QStringLiteral("[FERTIG]");
const QString fehler = QStringLiteral("[FEHLER]");
const QString frage = QStringLiteral("[FRAGE]");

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

    if (joined.contains(fertig)) {
        QString summary = QString(joined).remove(fertig).trimmed();
        return Marker{Marker::Kind::completed, summary.isEmpty() ? QStringLiteral("Fertig.") : summary, {}};
    }
    if (const qsizetype at = joined.indexOf(fehler); at >= 0) {
        const QString message = joined.mid(at + fehler.size()).trimmed();
        return Marker{Marker::Kind::error, message.isEmpty() ? QStringLiteral("Unbekannter Fehler") : message.left(80), {}};
    }
    const qsizetype at = joined.indexOf(frage);
    if (at < 0)
        return std::nullopt;

    const QString after = joined.mid(at + frage.size()).trimmed();
    static const QRegularExpression inlineOptions(QStringLiteral("\\d+\\.\\s+([^0-9]+?)(?=\\s*\\d+\\.\\s|\\s*$)"));
    static const QRegularExpression lineOption(QStringLiteral("^\\d+\\.\\s+(.+)$"));
    static const QRegularExpression optionenLabel(QStringLiteral("\\bOptionen\\s*:"),
                                                  QRegularExpression::CaseInsensitiveOption);
    Marker question{Marker::Kind::question, after, {}};
    auto matches = inlineOptions.globalMatch(after);
    if (matches.hasNext()) {
        bool first = true;
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (first)
                question.text = after.left(match.capturedStart()).trimmed();
            first = false;
            question.options.append(match.captured(1).trimmed());
        }
    } else {
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = lineOption.match(line);
            if (match.hasMatch())
                question.options.append(match.captured(1));
        }
        const QRegularExpressionMatch label = optionenLabel.match(after);
        if (question.options.isEmpty() && label.hasMatch()) {
            question.text = after.left(label.capturedStart()).trimmed();
            question.options = listedOptions(after.mid(label.capturedEnd()));
        }
    }
    if (question.text.isEmpty())
        question.text = QStringLiteral("Claude hat eine Frage");
    return question;
}
