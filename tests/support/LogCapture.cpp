#include "tests/support/LogCapture.h"

#include <QFile>
#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Test-process state: the handler Qt calls is a plain function.
QtMessageHandler chained = nullptr;
int depth = 0;

QByteArray readAll(const QString& path)
{
    QFile copy(path);
    copy.open(QIODevice::ReadOnly);
    return copy.readAll();
}

} // namespace

LogCapture::LogCapture()
{
    file_.open();
    std::fflush(stdout);
    savedStdout_ = ::dup(STDOUT_FILENO);
    ::dup2(file_.handle(), STDOUT_FILENO);
    previousHandler_ = qInstallMessageHandler(&LogCapture::handle);
    if (depth++ == 0) {
        chained = previousHandler_;
        QLoggingCategory::setFilterRules(QStringLiteral("parlovox.*.debug=true"));
    }
}

LogCapture::~LogCapture()
{
    if (--depth == 0)
        QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previousHandler_);
    std::fflush(stdout);
    ::dup2(savedStdout_, STDOUT_FILENO);
    ::close(savedStdout_);
    const QByteArray text = readAll(file_.fileName());
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::strncmp(context.category, "parlovox.", 9) == 0) {
        // Standard output is the capture file: lines keep the order in which they happened.
        const QByteArray line = message.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fflush(stdout);
        return;
    }
    if (chained)
        chained(type, context, message);
}

QStringList LogCapture::lines() const
{
    std::fflush(stdout);
    return QString::fromUtf8(readAll(file_.fileName())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::string LogCapture::output() const
{
    std::fflush(stdout);
    return readAll(file_.fileName()).toStdString();
}

QStringList LogCapture::matching(const QString& text) const
{
    return lines().filter(text);
}

void LogCapture::clear()
{
    std::fflush(stdout);
    ::ftruncate(file_.handle(), 0);
    ::lseek(STDOUT_FILENO, 0, SEEK_SET);
}
