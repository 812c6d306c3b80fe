#include "dictation/AutoPasteController.h"

#include "common/TerminalEmulators.h"
#include "common/TypedTextCleaner.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ShortcutSender.h"
#include "platform/WindowSystem.h"
#include "settings/AppSettings.h"
#include "system/ClipboardManager.h"

#include <QCoreApplication>

namespace {

QString windowName(const std::optional<quint64>& window)
{
    return window ? QStringLiteral("0x") + QString::number(*window, 16) : QStringLiteral("(unknown)");
}

} // namespace

AutoPasteController::AutoPasteController(const AppSettings& settings, Clock& clock, ClipboardManager& clipboard,
                                         WindowSystem* windows, ShortcutSender& shortcuts)
    : settings_(settings)
    , clock_(clock)
    , clipboard_(clipboard)
    , windows_(windows)
    , shortcuts_(shortcuts)
{
}

AutoPasteController::~AutoPasteController() = default;

std::optional<PasteTarget> AutoPasteController::target()
{
    if (!settings_.autoPasteEnabled())
        return std::nullopt;
    PasteTarget target;
    if (windows_) {
        target.window = windows_->activeWindow();
        if (const auto window = target.window ? windows_->window(*target.window) : std::nullopt) {
            target.terminal = TerminalEmulators::isTerminalClass(window->className, window->instanceName);
            target.ownWindow = window->pid == QCoreApplication::applicationPid();
        }
    }
    qCInfo(lcDictation).noquote() << QStringLiteral("📋 The text will be pasted into window %1%2")
                                         .arg(windowName(target.window), target.terminal ? QStringLiteral(" (a terminal)") : QString());
    return target;
}

void AutoPasteController::copy(const QString& text)
{
    jobs_.push_back({text, std::nullopt, {}});
    if (!current_)
        next();
}

void AutoPasteController::copyAndPaste(const QString& text, const PasteTarget& target, Done done)
{
    jobs_.push_back({text, target, std::move(done)});
    if (!current_)
        next();
}

void AutoPasteController::next()
{
    while (!current_ && !jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        keepReplacedContents();
        clipboard_.copy(job.text);
        lastCopied_ = job.text;
        if (job.target) {
            current_ = std::move(job);
            waitForOffer(clock_.steadyNow());
        }
    }
}

void AutoPasteController::keepReplacedContents()
{
    // A newer paste puts back what the clipboard held before the older one.
    restoreTimer_.reset();
    if (!settings_.autoPasteEnabled() || !settings_.restoreClipboardAfterPaste()) {
        replaced_.reset();
        return;
    }
    // Kept contents still count while the clipboard holds Parlovox's last text;
    // anything copied since is what the user has now.
    if (replaced_ && clipboard_.text() == lastCopied_)
        return;
    replaced_ = clipboard_.contents();
}

void AutoPasteController::waitForOffer(std::chrono::steady_clock::time_point since)
{
    if (clipboard_.offersText()) {
        offerTimer_.reset();
        paste();
        return;
    }
    if (clock_.steadyNow() - since >= offerBound) {
        offerTimer_.reset();
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ The clipboard did not take the text within %1 ms — nothing pasted")
                                                .arg(offerBound.count());
        finish(QStringLiteral("Not pasted: the clipboard did not take the text in time"));
        return;
    }
    offerTimer_ = clock_.singleShot(offerPoll, [this, since] { waitForOffer(since); });
}

void AutoPasteController::paste()
{
    const PasteTarget& target = *current_->target;
    if (target.ownWindow) {
        qCInfo(lcDictation).noquote() << QStringLiteral("📋 A Parlovox window had the focus — nothing pasted");
        finish(QString());
        return;
    }
    const std::optional<quint64> focused = windows_ ? windows_->activeWindow() : std::nullopt;
    if (focused != target.window) {
        qCInfo(lcDictation).noquote() << QStringLiteral("📋 The focus moved from window %1 to %2 — nothing pasted")
                                             .arg(windowName(target.window), windowName(focused));
        finish(QStringLiteral("The focus moved - text copied to clipboard, press Ctrl+V to paste"));
        return;
    }
    // A line break runs the line, and an escape sequence can end a terminal's bracketed paste.
    if (target.terminal && !TypedTextCleaner::isPlain(current_->text)) {
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ The text holds line breaks or control characters — not pasted into the terminal");
        finish(QStringLiteral("Not pasted into the terminal (line breaks or control characters) - text copied to clipboard"));
        return;
    }
    const Qt::KeyboardModifiers modifiers = target.terminal ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
    std::weak_ptr<bool> alive = alive_;
    shortcuts_.pressShortcut(modifiers, Qt::Key_V, [this, alive](bool sent, const QString& error) {
        if (alive.lock())
            pressed(sent, error);
    });
}

void AutoPasteController::pressed(bool sent, const QString& error)
{
    if (!sent) {
        qCWarning(lcDictation).noquote() << QStringLiteral("❌ Could not paste: ") + error;
        // Every text after the first still lands on the clipboard, with the usual notification.
        finish(std::exchange(failureTold_, true) ? QString()
                                                  : QStringLiteral("Not pasted (%1) - text copied to clipboard").arg(error));
        return;
    }
    qCInfo(lcDictation).noquote() << QStringLiteral("📋 Pasted into window ") + windowName(current_->target->window);
    if (replaced_)
        restoreTimer_ = clock_.singleShot(restoreDelay, [this] { restore(); });
    finish(QStringLiteral("Pasted into the active window"));
}

void AutoPasteController::finish(const QString& subtitle)
{
    const Done done = std::move(current_->done);
    current_.reset();
    if (done)
        done(subtitle);
    next();
}

void AutoPasteController::restore()
{
    restoreTimer_.reset();
    const std::optional<ClipboardContents> replaced = std::exchange(replaced_, std::nullopt);
    if (!replaced)
        return;
    // Something copied in the meantime stays.
    if (clipboard_.text() != lastCopied_) {
        qCInfo(lcDictation).noquote() << QStringLiteral("📋 The clipboard changed after the paste — left as it is");
        return;
    }
    clipboard_.restore(*replaced);
}
