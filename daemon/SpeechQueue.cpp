#include "daemon/SpeechQueue.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Runs a program; done(ok) once it ended or failed to start.
void runProcess(QObject* owner, const QString& program, const QStringList& arguments, const QByteArray& input,
                std::function<void(bool)> done)
{
    auto* process = new QProcess(owner);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        done(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, program, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Could not start %1: %2").arg(program, process->errorString());
        process->deleteLater();
        done(false);
    });
    process->start(program, arguments);
    process->write(input);
    process->closeWriteChannel();
}

} // namespace

SpeechQueue::SpeechQueue(QString wavFolder, QObject* parent)
    : QObject(parent)
    , wavFolder_(std::move(wavFolder))
{
}

void SpeechQueue::speak(const QString& text, const QString& voice, const QString& device)
{
    queue_.enqueue({text, voice, device});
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
    runProcess(this, QStringLiteral("espeak-ng"), {QStringLiteral("-v"), item.voice, QStringLiteral("-w"), file, QStringLiteral("--stdin")},
               item.text.toUtf8(), [this, item, done, file](bool ok) {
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
    runProcess(this, QStringLiteral("paplay"), arguments, {}, [done, device](bool ok) {
        if (!ok)
            qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] paplay failed on device ") + device;
        done();
    });
}
