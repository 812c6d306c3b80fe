#include "daemon/SpeechQueue.h"

#include "daemon/TextCut.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace {

// How long the WAV file plays: its data size over the byte rate in its header.
std::chrono::milliseconds audioLength(const QString& file)
{
    QFile wav(file);
    if (!wav.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = wav.read(44);
    if (header.size() < 44 || !header.startsWith("RIFF"))
        return {};
    const quint32 byteRate = qFromLittleEndian<quint32>(header.constData() + 28);
    if (byteRate == 0)
        return {};
    return std::chrono::milliseconds((wav.size() - 44) * 1000 / byteRate);
}

} // namespace

SpeechQueue::SpeechQueue(QString wavFolder, Clock& clock, QObject* parent)
    : QObject(parent)
    , wavFolder_(std::move(wavFolder))
    , clock_(clock)
{
}

SpeechQueue::~SpeechQueue()
{
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void SpeechQueue::speak(const QString& text, const QString& voice, const QString& device)
{
    const QString spoken = TextCut::atSentenceEnd(text, maxTextLength);
    if (spoken.size() < text.size())
        qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Speaking %1 of %2 characters").arg(spoken.size()).arg(text.size());
    if (queue_.size() >= maxQueued) {
        const Item dropped = queue_.dequeue();
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Speech queue full (%1 waiting); dropped the oldest: ").arg(maxQueued)
                + dropped.text.left(60);
    }
    queue_.enqueue({spoken, voice, device});
    if (!busy_)
        next();
}

void SpeechQueue::next()
{
    if (queue_.isEmpty()) {
        busy_ = false;
        return;
    }
    busy_ = true;
    const Item item = queue_.dequeue();
    ++counter_;
    if (!wavFolder_.isEmpty()) {
        QDir().mkpath(wavFolder_);
        const QString target = QStringLiteral("%1/speech-%2.wav").arg(wavFolder_).arg(counter_, 4, 10, QLatin1Char('0'));
        // Renamed when complete, so readers never see a half-written file.
        render(item, target + QStringLiteral(".part"), [this, target](bool ok) {
            if (ok && QFile::rename(target + QStringLiteral(".part"), target))
                qCInfo(lcDaemon).noquote() << QStringLiteral("[DAEMON] Spoke into ") + target;
            next();
        });
        return;
    }
    const QString file = scratch_.filePath(QStringLiteral("speech-%1.wav").arg(counter_));
    render(item, file, [this, file, device = item.device](bool ok) {
        if (!ok) {
            QFile::remove(file);
            next();
            return;
        }
        play(file, device, [this, file] {
            QFile::remove(file);
            next();
        });
    });
}

void SpeechQueue::render(const Item& item, const QString& file, std::function<void(bool)> done)
{
    // The text goes in on standard input, so no sentence is ever read as an option.
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), item.voice, QStringLiteral("-w"), file, QStringLiteral("--stdin")},
        item.text.toUtf8(), renderTimeout, [this, item, done, file](bool ok) {
                   if (ok) {
                       done(true);
                       return;
                   }
                   qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] espeak-ng failed with voice '%1'").arg(item.voice);
                   // A language espeak-ng does not know falls back to German rather than silence.
                   if (item.voice != QLatin1String("de"))
                       render({item.text, QStringLiteral("de"), item.device}, file, done);
                   else
                       done(false);
               });
}

void SpeechQueue::play(const QString& file, const QString& device, std::function<void()> done)
{
    QStringList arguments;
    if (device != QLatin1String("default"))
        arguments << QStringLiteral("--device=") + device;
    arguments << file;
    run(QStringLiteral("paplay"), arguments, {}, audioLength(file) + playMargin, [done, device](bool ok) {
        if (!ok)
            qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] paplay failed on device ") + device;
        done();
    });
}

void SpeechQueue::run(const QString& program, const QStringList& arguments, const QByteArray& input,
                      std::chrono::milliseconds timeout, std::function<void(bool)> done)
{
    auto* process = new QProcess(this);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    std::shared_ptr<Timer> deadline = clock_.singleShot(timeout, [process, program, timeout] {
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] %1 ran longer than %2 s; stopped")
                                             .arg(program)
                                             .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
        process->kill();
    });
    QObject::connect(process, &QProcess::finished, process, [process, done, deadline](int code, QProcess::ExitStatus status) {
        deadline->stop();
        process->deleteLater();
        done(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, program, done, deadline](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        deadline->stop();
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Could not start %1: %2").arg(program, process->errorString());
        process->deleteLater();
        done(false);
    });
    process->start(program, arguments);
    process->write(input);
    process->closeWriteChannel();
}
