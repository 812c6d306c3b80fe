#include "tests/support/LogCapture.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <cstring>

namespace {

// Test-process state: the handler Qt calls is a plain function, and lines may
// come from any thread.
QMutex mutex;
QList<LogCapture*> active;
QtMessageHandler original = nullptr;

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&mutex);
    if (active.isEmpty()) {
        original = qInstallMessageHandler(&LogCapture::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("parlovox.*.debug=true"));
    }
    active.append(this);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&mutex);
    active.removeOne(this);
    if (active.isEmpty()) {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(original);
        // What was captured still shows in the test's output.
        if (!lines_.isEmpty()) {
            const QByteArray text = lines_.join(QLatin1Char('\n')).toUtf8() + '\n';
            std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
        }
    }
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!context.category || std::strncmp(context.category, "parlovox.", 9) != 0) {
        if (original)
            original(type, context, message);
        return;
    }
    QMutexLocker lock(&mutex);
    for (LogCapture* capture : active)
        capture->lines_.append(message);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mutex);
    QStringList result;
    // A line may carry several (a leading "\n" makes an empty one): split as a reader of the stream would.
    for (const QString& line : lines_)
        result += line.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

std::string LogCapture::output() const
{
    QMutexLocker lock(&mutex);
    std::string text;
    for (const QString& line : lines_)
        text += line.toStdString() + '\n';
    return text;
}

QStringList LogCapture::matching(const QString& text) const
{
    return lines().filter(text);
}

void LogCapture::clear()
{
    QMutexLocker lock(&mutex);
    lines_.clear();
}
