#pragma once

#include "platform/ClipboardService.h"
#include "platform/linux/gui/QtClipboardService.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <set>

class Clock;
class QProcess;
class Timer;

// The clipboard of a Wayland session. A client without a focused window may not
// set the Wayland selection (an Xwayland one no more than a native one), so
// Qt's clipboard alone seldom reaches native Wayland programs; wl-copy does,
// through the compositor's data-control protocol. Each text goes to both: Qt's
// clipboard for X11 programs, wl-copy (text on its standard input) for the rest.
// Copies run one at a time, so the newest text always ends up on the clipboard.
// wl-copy offers one format: contents put back reach Wayland programs in their
// text format (else their first), X11 programs in all of them.
// Main thread only; needs a running event loop.
class WaylandClipboardService final : public ClipboardService {
public:
    struct Bounds {
        // wl-copy hands the text to a server process of its own and exits.
        std::chrono::milliseconds copy{3000};
        std::chrono::milliseconds paste{3000};
    };

    explicit WaylandClipboardService(Clock& clock);
    WaylandClipboardService(Clock& clock, Bounds bounds);
    // Waits (bounded) for a copy still under way: a command that exits right
    // after copying still leaves its text on the clipboard.
    ~WaylandClipboardService() override;
    WaylandClipboardService(const WaylandClipboardService&) = delete;
    WaylandClipboardService& operator=(const WaylandClipboardService&) = delete;

    void setText(const QString& text) override;
    // What wl-paste reads; Qt's clipboard when wl-paste cannot tell.
    QString text() const override;
    // wl-copy has handed the newest text to the compositor.
    bool offersText() const override;
    // Every format wl-paste lists; Qt's clipboard when wl-paste cannot tell.
    ClipboardContents contents() const override;
    void setContents(const ClipboardContents& contents) override;

private:
    enum class Failure { copyNotStarted, copyTimedOut, copyFailed, pasteNotStarted, pasteTimedOut };

    // One run of wl-copy: its arguments and what it reads on standard input.
    struct Copy {
        QStringList arguments;
        QByteArray input;
    };
    void copy(Copy next);
    void startCopy(const Copy& next);
    // What wl-paste writes with these arguments; none when it fails or cannot
    // tell. answered: it ran to its end (and failed only for what it found).
    std::optional<QByteArray> paste(const QStringList& arguments, bool* answered = nullptr) const;
    void copyEnded();
    // The same trouble every dictation would only repeat the line.
    void reportOnce(Failure kind, const QString& message) const;

    Clock& clock_;
    Bounds bounds_;
    QtClipboardService qt_;
    std::unique_ptr<QProcess> copying_;
    std::unique_ptr<Timer> copyGuard_;
    bool copyTimedOut_ = false;
    std::optional<Copy> waiting_;  // the newest copy, while an older one runs
    bool offered_ = false;         // the newest copy has ended well
    mutable std::set<Failure> reported_;
};
