#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QtGlobal>

#include <string>

// Captures Parlovox's log lines while it lives: every "parlovox.*" category at
// every level (debug included), and what still goes to standard output. The
// captured text is passed on to the real standard output at the end. Captures
// may nest; messages of other categories go on to the previous handler.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // Everything captured, one '\n' after each line.
    std::string output() const;
    QString text() const { return lines().join(QLatin1Char('\n')); }
    // Lines containing the given text.
    QStringList matching(const QString& text) const;
    bool contains(const QString& text) const { return !matching(text).isEmpty(); }
    // Forgets what was captured so far.
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QTemporaryFile file_;
    int savedStdout_ = -1;
    QtMessageHandler previousHandler_ = nullptr;
};
