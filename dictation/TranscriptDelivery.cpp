#include "dictation/TranscriptDelivery.h"

#include "common/ChangeNotify.h"
#include "dictation/AutoPasteController.h"
#include "dictation/ChatCompletionsClient.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/AppSettings.h"
#include "system/ClipboardManager.h"
#include "system/NotificationManager.h"

#include <QPointer>

class TranscriptDelivery::Pending {
public:
    std::optional<TextResult> outcome;  // set once the text (or the failure) is known
    std::optional<PasteTarget> pasteTarget;
};

namespace {

double secondsSince(std::chrono::steady_clock::time_point from, Clock& clock)
{
    return std::chrono::duration<double>(clock.steadyNow() - from).count();
}

} // namespace

TranscriptDelivery::TranscriptDelivery(const AppSettings& settings, Clock& clock,
                                       std::unique_ptr<ClipboardManager> clipboard,
                                       std::unique_ptr<NotificationManager> notifications,
                                       std::unique_ptr<ChatCompletionsClient> chat, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , clock_(clock)
    , clipboardManager_(std::move(clipboard))
    , notificationManager_(std::move(notifications))
    , chatClient_(std::move(chat))
{
}

TranscriptDelivery::~TranscriptDelivery() = default;

void TranscriptDelivery::setTranscriptionText(const QString& text)
{
    changeAndNotify(this, transcriptionText_, text, &TranscriptDelivery::transcriptionTextChanged);
}

void TranscriptDelivery::setImproving(bool improving)
{
    changeAndNotify(this, isImproving_, improving, &TranscriptDelivery::isImprovingChanged);
}

void TranscriptDelivery::updateBusy()
{
    changeAndNotify(this, isBusy_, !pending_.empty() || delivering_, &TranscriptDelivery::isBusyChanged);
}

// ---- Finalizing --------------------------------------------------------------------------

void TranscriptDelivery::setAutoPaster(std::unique_ptr<AutoPasteController> paster)
{
    autoPaster_ = std::move(paster);
}

std::optional<PasteTarget> TranscriptDelivery::pasteTarget()
{
    return autoPaster_ ? autoPaster_->target() : std::nullopt;
}

std::shared_ptr<TranscriptDelivery::Pending> TranscriptDelivery::expect(std::optional<PasteTarget> target)
{
    auto pending = std::make_shared<Pending>();
    pending->pasteTarget = std::move(target);
    pending_.push_back(pending);
    updateBusy();
    return pending;
}

void TranscriptDelivery::transcribed(const std::shared_ptr<Pending>& pending, const TextResult& result)
{
    if (!result.ok()) {
        settle(pending, result);
        return;
    }
    const QString& text = result.text;
    qCInfo(lcDictation).noquote() << QStringLiteral("📝 Raw transcription: \"") + text + QStringLiteral("\"");

    if (!settings_.translateModeEnabled() && settings_.selectedLanguage() == TranscriptionLanguage::swissGerman
        && settings_.preserveDialect() && !text.isEmpty()) {
        qCInfo(lcDictation).noquote() << QStringLiteral("🇨🇭 Converting to Swiss German…");
        const auto conversionStartedAt = clock_.steadyNow();
        QPointer<TranscriptDelivery> self(this);
        chatClient_->convertToSwissGerman(text, [self, conversionStartedAt, pending](const TextResult& converted) {
            if (!self)
                return;
            if (converted.ok())
                qCInfo(lcDictation).noquote() << QStringLiteral("⏱️ Dialect conversion took %1s")
                              .arg(secondsSince(conversionStartedAt, self->clock_), 0, 'f', 2);
            self->settle(pending, converted);
        });
        return;
    }
    settle(pending, result);
}

void TranscriptDelivery::settle(const std::shared_ptr<Pending>& pending, const TextResult& outcome)
{
    pending->outcome = outcome;
    deliverInOrder();
}

void TranscriptDelivery::deliverInOrder()
{
    while (!delivering_ && !pending_.empty() && pending_.front()->outcome) {
        const TextResult outcome = *pending_.front()->outcome;
        const std::optional<PasteTarget> target = pending_.front()->pasteTarget;
        pending_.pop_front();
        if (outcome.ok())
            deliver(outcome.text, target);
        else
            failTranscription(*outcome.error);
    }
    // Every path that settles or finishes a text comes through here.
    updateBusy();
}

void TranscriptDelivery::deliver(const QString& text, const std::optional<PasteTarget>& target)
{
    setTranscriptionText(text);
    emit delivered(text);
    qCInfo(lcDictation).noquote() << QStringLiteral("📋 Copying to clipboard…");
    const bool improve = settings_.autoImproveEnabled() && !text.isEmpty();
    // Nothing heard must not wipe what the user had on the clipboard.
    if (text.isEmpty()) {
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ The transcript is empty — the clipboard is left as it was");
        showNotification(text);
    } else if (improve) {
        // Only the improved text is pasted.
        copyText(text);
        showNotification(text);
    } else {
        copyAndAnnounce(text, text, target);
    }

    if (improve) {
        qCInfo(lcDictation).noquote() << QStringLiteral("🚀 Auto-improve enabled, improving text…");
        delivering_ = true;
        improvedPasteTarget_ = target;
        autoImproveText();
        return;
    }
    qCInfo(lcDictation).noquote() << QStringLiteral("✅ === TRANSCRIPTION COMPLETE ===\n");
    emit transcriptionFinished(true);
}

void TranscriptDelivery::autoImproveText()
{
    if (transcriptionText_.isEmpty()) {
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ No text to auto-improve");
        qCInfo(lcDictation).noquote() << QStringLiteral("✅ === TRANSCRIPTION COMPLETE ===\n");
        delivering_ = false;
        emit transcriptionFinished(true);
        return;
    }
    setImproving(true);
    const TextImprovementType type = settings_.autoImproveType();
    qCInfo(lcDictation).noquote() << QStringLiteral("✨ Auto-improving text with type: ") + displayName(type);
    QPointer<TranscriptDelivery> self(this);
    chatClient_->improveText(transcriptionText_, type, settings_.selectedLanguage(), [self](const TextResult& result) {
        if (!self)
            return;
        self->setImproving(false);
        self->delivering_ = false;
        const std::optional<PasteTarget> target = std::exchange(self->improvedPasteTarget_, std::nullopt);
        if (!result.ok()) {
            self->failTranscription(*result.error);
        } else {
            self->setTranscriptionText(result.text);
            self->copyAndAnnounce(result.text, QStringLiteral("Auto-improved and copied!"), target);
            qCInfo(lcDictation).noquote() << QStringLiteral("✅ Auto-improvement complete");
            qCInfo(lcDictation).noquote() << QStringLiteral("✅ === TRANSCRIPTION COMPLETE ===\n");
            emit self->transcriptionFinished(true);
        }
        self->deliverInOrder();
    });
}

void TranscriptDelivery::failTranscription(const ServiceError& error)
{
    qCWarning(lcDictation).noquote() << QStringLiteral("❌ === TRANSCRIPTION FAILED ===");
    qCWarning(lcDictation).noquote() << QStringLiteral("🔍 Error: ") + error.description();
    if (const auto openAI = error.openAI()) {
        const QString description = openAI->description();
        qCWarning(lcDictation).noquote() << QStringLiteral("🔍 OpenAI Error: ") + (description.isEmpty() ? QStringLiteral("Unknown") : description);
    }
    showError(QStringLiteral("Transkription fehlgeschlagen: ") + error.description(), error.concernsAPIKey());
    emit transcriptionFinished(false);
}

// ---- On request --------------------------------------------------------------------------

void TranscriptDelivery::improveText(TextImprovementType type)
{
    if (transcriptionText_.isEmpty()) {
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ No text to improve");
        return;
    }
    if (isImproving_) {
        qCWarning(lcDictation).noquote() << QStringLiteral("⚠️ Already improving text");
        return;
    }
    setImproving(true);
    qCInfo(lcDictation).noquote() << QStringLiteral("✨ Improving text with type: ") + displayName(type);
    QPointer<TranscriptDelivery> self(this);
    chatClient_->improveText(transcriptionText_, type, settings_.selectedLanguage(), [self](const TextResult& result) {
        if (!self)
            return;
        if (!result.ok()) {
            qCWarning(lcDictation).noquote() << QStringLiteral("❌ Text improvement failed: ") + result.error->description();
            self->setImproving(false);
            self->showError(QStringLiteral("Text improvement failed: ") + result.error->description(),
                            result.error->concernsAPIKey());
            return;
        }
        self->setTranscriptionText(result.text);
        self->setImproving(false);
        self->copyText(result.text);
        self->showNotification(QStringLiteral("Text improved and copied!"));
        qCInfo(lcDictation).noquote() << QStringLiteral("✅ Text improvement complete");
    });
}

void TranscriptDelivery::copyToClipboard()
{
    if (transcriptionText_.isEmpty())
        return;
    copyText(transcriptionText_);
    showNotification(QStringLiteral("Copied to clipboard!"));
}

// ---- Clipboard and notifications ---------------------------------------------------------

void TranscriptDelivery::copyText(const QString& text)
{
    // In line behind any text still being pasted.
    if (autoPaster_)
        autoPaster_->copy(text);
    else
        clipboardManager_->copy(text);
}

void TranscriptDelivery::copyAndAnnounce(const QString& text, const QString& body, const std::optional<PasteTarget>& target)
{
    if (!target || !autoPaster_) {
        copyText(text);
        showNotification(body);
        return;
    }
    QPointer<TranscriptDelivery> self(this);
    autoPaster_->copyAndPaste(text, *target, [self, body](const QString& subtitle) {
        if (self)
            self->notificationManager_->showNotification(body, subtitle);
    });
}

void TranscriptDelivery::showNotification(const QString& body) { notificationManager_->showNotification(body); }

void TranscriptDelivery::showError(const QString& message, bool offerSettings)
{
    emit errorShown(message);
    notificationManager_->showError(message, offerSettings ? openSettings_ : std::function<void()>());
}
