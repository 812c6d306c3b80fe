// How well the wake phrase holds up in noise: runs the real wake-word engine
// (as `parlovox --listen` does, the file as its microphone) over the streams of
// a set made by bench/wakeset/make-set and prints, per noise level, the share of
// phrases found, false alarms per hour of other speech, near misses that fired
// and the detection latency (end of phrase to detection).
//
//   build/bench/wake_det build/wakeset/quick/manifest.tsv [--threshold-scale X] [--without-h on|off]
//       [--verify-share X (below 0: off)] [--sure-share X] [--word-share X (below 0: no word check)] [--wake-word PHRASE] [--only TEXT] [--details]
//       [--detections (prints "DETECTION<tab>file<tab>seconds" lines on stderr)]
#include "app/LinuxPlatform.h"
#include "app/ListenCommand.h"
#include "platform/linux/sphinx/SphinxRecognizerFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// A detection this long after the end of a phrase still belongs to it.
constexpr double kLateness = 1.0;

struct Stream {
    QString path;
    QString kind;   // phrase, nearmiss or speech
    QString snr;    // clean, 20, 10, 5
    QString noise;  // none, pink, babble, music
    double seconds = 0;
    std::vector<std::pair<double, double>> windows;
};

struct Tally {
    int phrases = 0;
    int found = 0;
    int nearMisses = 0;
    int nearFired = 0;
    int gapAlarms = 0;        // in the noise between phrases
    double gapSeconds = 0;
    int speechAlarms = 0;
    double speechSeconds = 0;
    std::vector<double> latencies;

    void add(const Tally& other)
    {
        phrases += other.phrases;
        found += other.found;
        nearMisses += other.nearMisses;
        nearFired += other.nearFired;
        gapAlarms += other.gapAlarms;
        gapSeconds += other.gapSeconds;
        speechAlarms += other.speechAlarms;
        speechSeconds += other.speechSeconds;
        latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
    }
};

std::vector<Stream> readManifest(const QString& path)
{
    std::vector<Stream> streams;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return streams;
    const QDir dir = QFileInfo(path).dir();
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 5)
            continue;
        Stream stream{dir.filePath(fields[0]), fields[1], fields[2], fields[3], fields[4].toDouble(), {}};
        for (const QString& window : fields.value(5).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            stream.windows.emplace_back(window.section(QLatin1Char('-'), 0, 0).toDouble(),
                                        window.section(QLatin1Char('-'), 1, 1).toDouble());
        streams.push_back(std::move(stream));
    }
    return streams;
}

std::vector<double> detect(const Stream& stream, const QString& wakeWord, const SphinxTuning& tuning)
{
    SphinxRecognizerFactory recognizers(SphinxRecognizerFactory::defaultPaths(), tuning);
    ListenCommand::Options options;
    options.wavPath = stream.path;
    if (!wakeWord.isEmpty())
        options.wakeWord = wakeWord;
    ListenCommand command(options, recognizers, LinuxPlatform::audioFiles());
    std::vector<double> times;
    if (command.run([&](const QString& line) { times.push_back(line.section(QLatin1Char(' '), 0, 0).toDouble()); }) !=
        ListenCommand::success)
        std::fprintf(stderr, "wake_det: %s did not run through\n", qPrintable(stream.path));
    return times;
}

Tally score(const Stream& stream, const std::vector<double>& detections)
{
    Tally tally;
    if (stream.kind == QLatin1String("speech")) {
        tally.speechAlarms = int(detections.size());
        tally.speechSeconds = stream.seconds;
        return tally;
    }
    std::vector<bool> used(detections.size(), false);
    double spoken = 0;
    for (const auto& [start, end] : stream.windows) {
        spoken += end - start + kLateness;
        bool hit = false;
        for (size_t i = 0; i < detections.size(); ++i) {
            if (used[i] || detections[i] < start || detections[i] > end + kLateness)
                continue;
            used[i] = true;
            if (!hit && stream.kind == QLatin1String("phrase"))
                tally.latencies.push_back(std::max(0.0, detections[i] - end));
            hit = true;
        }
        if (stream.kind == QLatin1String("phrase")) {
            ++tally.phrases;
            tally.found += hit ? 1 : 0;
        } else {
            ++tally.nearMisses;
            tally.nearFired += hit ? 1 : 0;
        }
    }
    if (stream.kind == QLatin1String("phrase")) {
        tally.gapAlarms = int(std::count(used.begin(), used.end(), false));
        tally.gapSeconds = stream.seconds - spoken;
    }
    return tally;
}

QString percent(int part, int whole)
{
    return whole ? QStringLiteral("%1 % (%2/%3)").arg(100.0 * part / whole, 0, 'f', 0).arg(part).arg(whole)
                 : QStringLiteral("–");
}

QString perHour(int count, double seconds)
{
    return seconds > 0 ? QStringLiteral("%1 (%2 in %3 min)")
                             .arg(count * 3600.0 / seconds, 0, 'f', 1)
                             .arg(count)
                             .arg(seconds / 60, 0, 'f', 0)
                       : QStringLiteral("–");
}

QString latency(std::vector<double> values)
{
    if (values.empty())
        return QStringLiteral("–");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 / %2 s").arg(values[values.size() / 2], 0, 'f', 2).arg(values.back(), 0, 'f', 2);
}

void printRow(const QString& name, const Tally& t)
{
    std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(name), qPrintable(percent(t.found, t.phrases)),
                qPrintable(perHour(t.speechAlarms, t.speechSeconds)), qPrintable(percent(t.nearFired, t.nearMisses)),
                qPrintable(latency(t.latencies)));
}

QString label(const QString& snr) { return snr == QLatin1String("clean") ? snr : snr + QStringLiteral(" dB"); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("parlovox.*=false"));
    QStringList args = app.arguments().mid(1);
    SphinxTuning tuning;
    QString wakeWord;
    QString only;
    bool details = false;
    bool detections = false;
    QString manifest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--threshold-scale") && hasValue)
            tuning.thresholdScale = args[++i].toDouble();
        else if (a == QLatin1String("--without-h") && hasValue)
            tuning.spotWithoutLeadingH = args[++i] != QLatin1String("off");
        else if (a == QLatin1String("--verify-share") && hasValue)
            tuning.verifyMaxDistanceShare = args[++i].toDouble();
        else if (a == QLatin1String("--sure-share") && hasValue)
            tuning.verifySureDistanceShare = args[++i].toDouble();
        else if (a == QLatin1String("--word-share") && hasValue)
            tuning.verifyWordDistanceShare = args[++i].toDouble();
        else if (a == QLatin1String("--wake-word") && hasValue)
            wakeWord = args[++i];
        else if (a == QLatin1String("--only") && hasValue)
            only = args[++i];
        else if (a == QLatin1String("--details"))
            details = true;
        else if (a == QLatin1String("--detections"))
            detections = true;
        else if (manifest.isEmpty() && !a.startsWith(QLatin1String("--")))
            manifest = a;
        else {
            std::fprintf(stderr, "usage: wake_det MANIFEST [--threshold-scale X] [--without-h on|off] [--verify-share X] [--sure-share X] [--word-share X] [--wake-word P] "
                                 "[--only TEXT] [--details] [--detections]\n");
            return 2;
        }
    }
    const std::vector<Stream> streams = readManifest(manifest);
    if (streams.empty()) {
        std::fprintf(stderr, "wake_det: no streams in %s (make them with bench/wakeset/make-set)\n",
                     qPrintable(manifest));
        return 2;
    }

    std::map<QString, Tally> bySnr;
    std::map<QString, Tally> byCondition;
    for (const Stream& stream : streams) {
        const QString name = QFileInfo(stream.path).fileName();
        if (!only.isEmpty() && !name.contains(only))
            continue;
        const std::vector<double> times = detect(stream, wakeWord, tuning);
        if (detections) {
            for (double time : times)
                std::fprintf(stderr, "DETECTION\t%s\t%.3f\n", qPrintable(stream.path), time);
        }
        const Tally tally = score(stream, times);
        std::fprintf(stderr, "%s: %zu phrases, %d found, %d near misses fired, %d alarms in speech, %d between phrases\n",
                     qPrintable(name), stream.windows.size(), tally.found, tally.nearFired, tally.speechAlarms,
                     tally.gapAlarms);
        bySnr[stream.snr].add(tally);
        byCondition[label(stream.snr) + QLatin1Char(' ') + stream.noise].add(tally);
    }

    std::printf("| SNR | phrases found | false alarms per hour of speech | near misses fired | latency median / max |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const char* snr : {"clean", "20", "10", "5"}) {
        if (bySnr.count(QLatin1String(snr)))
            printRow(label(QLatin1String(snr)), bySnr[QLatin1String(snr)]);
    }
    if (details) {
        for (const auto& [name, tally] : byCondition)
            printRow(name, tally);
    }
    Tally all;
    for (const auto& [name, tally] : bySnr)
        all.add(tally);
    std::printf("\nalarms between phrases (noise only): %s\n", qPrintable(perHour(all.gapAlarms, all.gapSeconds)));
    return 0;
}
