#include "platform/linux/wayland/WaylandClipboardService.h"

#include "platform/Clock.h"
#include "platform/Log.h"

#include <QProcess>

#include <utility>

namespace {

const QString copyProgram = QStringLiteral("wl-copy");
const QString pasteProgram = QStringLiteral("wl-paste");
// Named, so wl-copy does not guess the type from the text itself.
const QString textType = QStringLiteral("text/plain;charset=utf-8");
const QString consequence = QStringLiteral("programs on the Wayland desktop may not see copied text");

QString stoppedAfter(const QString& program, std::chrono::milliseconds bound)
{
    return QStringLiteral("📋 %1 did not finish within %2 ms and was stopped").arg(program).arg(bound.count());
}

// The first line of what a program wrote to standard error, for a log line.
QString firstLine(const QByteArray& output)
{
    return QString::fromUtf8(output).trimmed().section(QLatin1Char('\n'), 0, 0).left(200);
}

} // namespace

WaylandClipboardService::WaylandClipboardService(Clock& clock)
    : WaylandClipboardService(clock, Bounds{})
{
}

WaylandClipboardService::WaylandClipboardService(Clock& clock, Bounds bounds)
    : clock_(clock)
    , bounds_(bounds)
{
}

WaylandClipboardService::~WaylandClipboardService()
{
    if (!copying_)
        return;
    QObject::disconnect(copying_.get(), nullptr, nullptr, nullptr);
    copyGuard_.reset();
    if (waiting_) {
        // The copy under way is outdated; the newest text is the one to keep.
        copying_->kill();
        copying_->waitForFinished(1000);
        copying_.reset();
        startCopy(*std::exchange(waiting_, std::nullopt));
        copyGuard_.reset();
        QObject::disconnect(copying_.get(), nullptr, nullptr, nullptr);
    }
    // One that could not start has nothing to wait for.
    if (copying_->state() != QProcess::NotRunning && !copying_->waitForFinished(static_cast<int>(bounds_.copy.count()))) {
        qCWarning(lcSystem).noquote() << stoppedAfter(copyProgram, bounds_.copy) + QStringLiteral(": ") + consequence;
        copying_->kill();
        copying_->waitForFinished(1000);
    }
}

void WaylandClipboardService::setText(const QString& text)
{
    qt_.setText(text);
    // The text goes on standard input: on the command line a text starting with
    // '-' would be an option, and other users could read it in the process list.
    copy({{QStringLiteral("--type"), textType}, text.toUtf8()});
}

void WaylandClipboardService::setContents(const ClipboardContents& contents)
{
    qt_.setContents(contents);
    if (contents.formats.isEmpty()) {
        copy({{QStringLiteral("--clear")}, {}});
        return;
    }
    auto offered = contents.formats.cbegin();
    for (auto it = contents.formats.cbegin(); it != contents.formats.cend(); ++it) {
        if (it->first == textType || (it->first == QLatin1String("text/plain") && offered->first != textType))
            offered = it;
    }
    copy({{QStringLiteral("--type"), offered->first}, offered->second});
}

void WaylandClipboardService::copy(Copy next)
{
    offered_ = false;
    if (copying_)
        waiting_ = std::move(next);
    else
        startCopy(next);
}

bool WaylandClipboardService::offersText() const
{
    return offered_;
}

void WaylandClipboardService::startCopy(const Copy& next)
{
    copying_ = std::make_unique<QProcess>();
    copyTimedOut_ = false;
    QProcess* process = copying_.get();
    process->setProgram(copyProgram);
    process->setArguments(next.arguments);
    process->setStandardOutputFile(QProcess::nullDevice());

    QObject::connect(process, &QProcess::errorOccurred, process, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        const QString problem = QStringLiteral("📋 %1 could not be started (%2): %3; install wl-clipboard")
                                    .arg(copyProgram, process->errorString(), consequence);
        // Never from inside start(): startCopy is still at work there.
        QMetaObject::invokeMethod(process, [this, problem] {
            reportOnce(Failure::copyNotStarted, problem);
            copyEnded();
        }, Qt::QueuedConnection);
    });
    QObject::connect(process, &QProcess::finished, process, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (copyTimedOut_) {
            reportOnce(Failure::copyTimedOut, stoppedAfter(copyProgram, bounds_.copy) + QStringLiteral(": ") + consequence);
        } else if (status == QProcess::NormalExit && exitCode == 0) {
            offered_ = !waiting_;
        } else {
            const QString how = status == QProcess::NormalExit ? QStringLiteral("exit status %1").arg(exitCode)
                                                               : QStringLiteral("crashed");
            const QString said = firstLine(process->readAllStandardError());
            reportOnce(Failure::copyFailed,
                       QStringLiteral("📋 %1 failed (%2%3): %4")
                           .arg(copyProgram, how, said.isEmpty() ? QString() : QStringLiteral(": ") + said, consequence));
        }
        copyEnded();
    });

    process->start();
    if (process->isOpen()) {
        process->write(next.input);
        process->closeWriteChannel();
    }
    copyGuard_ = clock_.singleShot(bounds_.copy, [this] {
        if (!copying_)
            return;
        copyTimedOut_ = true;
        copying_->kill();
    });
}

void WaylandClipboardService::copyEnded()
{
    copyGuard_.reset();
    // Called from the process's own signal: it goes once that has returned.
    copying_.release()->deleteLater();
    if (waiting_)
        startCopy(*std::exchange(waiting_, std::nullopt));
}

QString WaylandClipboardService::text() const
{
    const auto bytes = paste({QStringLiteral("--no-newline"), QStringLiteral("--type"), textType});
    return bytes ? QString::fromUtf8(*bytes) : qt_.text();
}

ClipboardContents WaylandClipboardService::contents() const
{
    bool answered = false;
    const auto types = paste({QStringLiteral("--list-types")}, &answered);
    // wl-paste fails on an empty clipboard.
    if (!types)
        return answered ? ClipboardContents{} : qt_.contents();
    ClipboardContents contents;
    for (const QByteArray& line : types->split('\n')) {
        const QString type = QString::fromUtf8(line.trimmed());
        if (type.isEmpty())
            continue;
        if (const auto bytes = paste({QStringLiteral("--no-newline"), QStringLiteral("--type"), type}))
            contents.formats.append({type, *bytes});
    }
    return contents;
}

std::optional<QByteArray> WaylandClipboardService::paste(const QStringList& arguments, bool* answered) const
{
    QProcess paste;
    paste.setProgram(pasteProgram);
    paste.setArguments(arguments);
    paste.setStandardInputFile(QProcess::nullDevice());
    paste.start();
    if (!paste.waitForStarted()) {
        reportOnce(Failure::pasteNotStarted, QStringLiteral("📋 %1 could not be started (%2); reading Qt's clipboard instead")
                                                 .arg(pasteProgram, paste.errorString()));
        return std::nullopt;
    }
    if (!paste.waitForFinished(static_cast<int>(bounds_.paste.count()))) {
        paste.kill();
        paste.waitForFinished(1000);
        reportOnce(Failure::pasteTimedOut,
                   stoppedAfter(pasteProgram, bounds_.paste) + QStringLiteral("; reading Qt's clipboard instead"));
        return std::nullopt;
    }
    if (answered)
        *answered = paste.exitStatus() == QProcess::NormalExit;
    // An empty clipboard, or one without text, is not a failure worth a line.
    if (paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0)
        return std::nullopt;
    return paste.readAllStandardOutput();
}

void WaylandClipboardService::reportOnce(Failure kind, const QString& message) const
{
    if (reported_.insert(kind).second)
        qCWarning(lcSystem).noquote() << message;
}
