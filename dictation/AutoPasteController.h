#pragma once

#include "dictation/PasteTarget.h"
#include "platform/ClipboardService.h"

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class ClipboardManager;
class Clock;
class ShortcutSender;
class Timer;
class WindowSystem;

// Puts dictated texts on the clipboard and pastes each into the window that
// had the focus as its recording started, if that window still has it: Ctrl+V,
// or Ctrl+Shift+V in a terminal emulator. Keys go out only once the clipboard
// offers the new text (bounded wait). When asked, what the clipboard held
// before is put back a moment after the paste. Texts are handled one at a
// time, in order. Main thread only.
class AutoPasteController {
public:
    static constexpr std::chrono::milliseconds offerBound{2000};
    static constexpr std::chrono::milliseconds offerPoll{20};
    static constexpr std::chrono::milliseconds restoreDelay{1000};

    // Where the text went, as the notification's subtitle; empty: the usual one.
    using Done = std::function<void(const QString& subtitle)>;

    // windows may be null (no window system): the focus is then never known.
    AutoPasteController(const AppSettings& settings, Clock& clock, ClipboardManager& clipboard, WindowSystem* windows,
                        ShortcutSender& shortcuts);
    ~AutoPasteController();
    AutoPasteController(const AutoPasteController&) = delete;
    AutoPasteController& operator=(const AutoPasteController&) = delete;

    // Where to paste a recording's text, taken as it starts; none while pasting is off.
    std::optional<PasteTarget> target();
    // Copies text without pasting it (a text still to be improved); what it
    // replaces is kept to be put back after the next paste.
    void copy(const QString& text);
    // Copies text and pastes it into target if that still has the focus.
    void copyAndPaste(const QString& text, const PasteTarget& target, Done done);

private:
    struct Job {
        QString text;
        std::optional<PasteTarget> target;
        Done done;
    };

    void next();
    void keepReplacedContents();
    void waitForOffer(std::chrono::steady_clock::time_point since);
    void paste();
    void pressed(bool sent, const QString& error);
    void finish(const QString& subtitle);
    void restore();

    const AppSettings& settings_;
    Clock& clock_;
    ClipboardManager& clipboard_;
    WindowSystem* windows_;
    ShortcutSender& shortcuts_;

    std::deque<Job> jobs_;
    std::optional<Job> current_;    // the text being pasted
    std::optional<ClipboardContents> replaced_;  // what the clipboard held before Parlovox's text
    QString lastCopied_;
    bool failureTold_ = false;      // the reason pasting fails is said once per run
    std::unique_ptr<Timer> offerTimer_;
    std::unique_ptr<Timer> restoreTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for answers that come later
};
