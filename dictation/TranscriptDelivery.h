#pragma once

#include "dictation/PasteTarget.h"
#include "dictation/ServiceError.h"
#include "settings/Enumerations.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class AutoPasteController;
class ChatCompletionsClient;
class ClipboardManager;
class Clock;
class NotificationManager;

// What becomes of a finished recording's text: converted into Swiss German when
// the dialect is kept, put on the clipboard with a notification, improved
// automatically or on request, and shown as the current transcript. Texts are
// delivered in the order their recordings stopped. Main thread only.
class TranscriptDelivery : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString transcriptionText READ transcriptionText NOTIFY transcriptionTextChanged)
    Q_PROPERTY(bool isImproving READ isImproving NOTIFY isImprovingChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)

public:
    // One stopped recording whose text is on its way.
    class Pending;

    TranscriptDelivery(const AppSettings& settings, Clock& clock, std::unique_ptr<ClipboardManager> clipboard,
                       std::unique_ptr<NotificationManager> notifications, std::unique_ptr<ChatCompletionsClient> chat,
                       QObject* parent = nullptr);
    ~TranscriptDelivery() override;

    QString transcriptionText() const { return transcriptionText_; }
    bool isImproving() const { return isImproving_; }
    // A stopped recording's text is still on its way: awaited, converted,
    // delivered or being improved automatically.
    bool isBusy() const { return isBusy_; }
    ClipboardManager& clipboardManager() { return *clipboardManager_; }
    NotificationManager& notificationManager() { return *notificationManager_; }
    // Pastes the texts of recordings that were given a paste target; without one
    // (the command line) texts only go to the clipboard.
    void setAutoPaster(std::unique_ptr<AutoPasteController> paster);
    // Where a recording starting now is to be pasted; none while pasting is off.
    std::optional<PasteTarget> pasteTarget();

    // The recording window edits and clears the text in place.
    void setTranscriptionText(const QString& text);
    void copyToClipboard();
    // Puts a text on the clipboard, in line behind any text still being pasted.
    void copyText(const QString& text);
    void improveText(TextImprovementType type);
    // An error notification; offerSettings adds a way to the settings window.
    void showError(const QString& message, bool offerSettings = false);
    // How the settings window is opened from a notification.
    void setOpenSettings(std::function<void()> open) { openSettings_ = std::move(open); }

    // A recording stopped: its text takes its place in line, to be pasted into target if given.
    std::shared_ptr<Pending> expect(std::optional<PasteTarget> target = std::nullopt);
    // The transcript of a recording (or why there is none).
    void transcribed(const std::shared_ptr<Pending>& pending, const TextResult& result);

signals:
    void transcriptionTextChanged();
    void isImprovingChanged();
    void isBusyChanged();
    // A text reached the user (before the clipboard and the notification).
    void delivered(const QString& text);
    // A finalization ran to its end (delivered, or failed); for callers that wait on it.
    void transcriptionFinished(bool succeeded);
    // The text of an error notification, as the user sees it.
    void errorShown(const QString& message);

private:
    void settle(const std::shared_ptr<Pending>& pending, const TextResult& outcome);
    void deliverInOrder();
    void deliver(const QString& text, const std::optional<PasteTarget>& target);
    // Copies the final text, pastes it where asked and tells the user.
    void copyAndAnnounce(const QString& text, const QString& body, const std::optional<PasteTarget>& target);
    void autoImproveText();
    void failTranscription(const ServiceError& error);
    void setImproving(bool improving);
    void updateBusy();
    void showNotification(const QString& body);

    const AppSettings& settings_;
    Clock& clock_;
    std::unique_ptr<ClipboardManager> clipboardManager_;
    std::unique_ptr<NotificationManager> notificationManager_;
    std::unique_ptr<ChatCompletionsClient> chatClient_;
    std::function<void()> openSettings_;
    std::unique_ptr<AutoPasteController> autoPaster_;

    QString transcriptionText_;
    bool isImproving_ = false;
    // Stopped recordings whose text is on its way, oldest first: each is delivered
    // in turn, so a quick new recording never overtakes or drops the previous text.
    std::deque<std::shared_ptr<Pending>> pending_;
    bool delivering_ = false;  // the oldest is being delivered (its auto-improvement runs)
    std::optional<PasteTarget> improvedPasteTarget_;  // where the text being improved goes
    bool isBusy_ = false;
};
