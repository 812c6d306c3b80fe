#include "platform/linux/pulse/PulseSinks.h"

#include "platform/Log.h"

#include <QProcess>
#include <QTimer>

#include <utility>

void PulseSinks::list(std::function<void(const QStringList&)> done)
{
    waiting_.append(std::move(done));
    if (waiting_.size() > 1)
        return;  // the listing under way answers this one too
    auto* process = new QProcess(this);
    process->setStandardErrorFile(QProcess::nullDevice());
    auto finish = [this, process](bool ok) {
        QStringList names;
        if (ok) {
            // index <TAB> name <TAB> driver <TAB> spec <TAB> state
            for (const QByteArray& row : process->readAllStandardOutput().split('\n')) {
                const QList<QByteArray> columns = row.split('\t');
                if (columns.size() >= 2 && !columns[1].isEmpty())
                    names.append(QString::fromUtf8(columns[1]));
            }
        } else {
            qCWarning(lcDaemon).noquote() << QStringLiteral("[DAEMON] Could not list audio sinks");
        }
        process->deleteLater();
        answer(names);
    };
    QObject::connect(process, &QProcess::finished, process, [finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    // A sound server that hangs must not hold the answer back for ever.
    QTimer::singleShot(3000, process, [process] { process->kill(); });
    process->start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
}

void PulseSinks::answer(const QStringList& names)
{
    // An answer may ask for a new listing; that one starts afresh.
    const auto waiting = std::exchange(waiting_, {});
    for (const auto& done : waiting)
        done(names);
}
