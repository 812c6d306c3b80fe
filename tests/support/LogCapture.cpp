#include "tests/support/LogCapture.h"

#include <cstdio>
#include <unistd.h>

LogCapture::LogCapture()
{
    file_.open();
    std::fflush(stdout);
    savedStdout_ = ::dup(STDOUT_FILENO);
    ::dup2(file_.handle(), STDOUT_FILENO);
}

LogCapture::~LogCapture()
{
    std::fflush(stdout);
    ::dup2(savedStdout_, STDOUT_FILENO);
    ::close(savedStdout_);
    const QByteArray text = [this] {
        QFile copy(file_.fileName());
        copy.open(QIODevice::ReadOnly);
        return copy.readAll();
    }();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}

QStringList LogCapture::lines() const
{
    std::fflush(stdout);
    QFile copy(file_.fileName());
    copy.open(QIODevice::ReadOnly);
    return QString::fromUtf8(copy.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList LogCapture::matching(const QString& text) const
{
    return lines().filter(text);
}
