#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// Captures the process's standard output (where Log::line writes) while it lives.
// The captured text is passed on to the real standard output at the end.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // Lines containing the given text.
    QStringList matching(const QString& text) const;
    bool contains(const QString& text) const { return !matching(text).isEmpty(); }

private:
    QTemporaryFile file_;
    int savedStdout_ = -1;
};
