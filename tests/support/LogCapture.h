#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>

// Captures Parlovox's log lines while it lives: every "parlovox.*" category at
// every level, debug included, from any thread. Captures may nest (each sees
// the lines of its own lifetime); other categories go on to the handler that
// was installed before. The captured lines are printed when the last capture ends.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    QString text() const { return lines().join(QLatin1Char('\n')); }
    // Everything captured, one '\n' after each message.
    std::string output() const;
    // Lines containing the given text.
    QStringList matching(const QString& text) const;
    bool contains(const QString& text) const { return !matching(text).isEmpty(); }
    // Forgets what was captured so far.
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QStringList lines_;  // guarded by the capture mutex
};
