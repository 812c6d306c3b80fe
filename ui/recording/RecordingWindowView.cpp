#include "ui/recording/RecordingWindowView.h"

#include "dictation/MicrophoneChoice.h"
#include "dictation/RecordingController.h"
#include "dictation/TranscriptDelivery.h"
#include "settings/AppSettings.h"
#include "settings/QuickActionOperations.h"
#include "system/ClipboardManager.h"
#include "system/NotificationManager.h"
#include "ui/QuickActionsPanel.h"
#include "ui/recording/ModeChips.h"
#include "ui/recording/RecordingActionRow.h"
#include "ui/recording/RecordingHeader.h"
#include "ui/recording/RecordingOptionsRow.h"
#include "ui/recording/RecordingParts.h"
#include "ui/recording/TranscriptArea.h"
#include "ui/recording/VoiceInterfaceSection.h"

#include <QEvent>
#include <QVBoxLayout>

RecordingWindowView::RecordingWindowView(const Services& services, QWidget* parent)
    : QWidget(parent)
    , controller_(services.controller)
    , settings_(services.settings)
    , clipboard_(services.clipboard)
    , notifier_(services.notifier)
{
    setObjectName(QStringLiteral("recordingWindowView"));
    // Set before the sections are made: their sizes follow the sheet.
    setStyleSheet(RecordingParts::styleSheet());

    TranscriptDelivery& delivery = controller_.delivery();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    header_ = new RecordingHeader(settings_, this);
    connect(header_, &RecordingHeader::closeRequested, this, &RecordingWindowView::hideApplicationRequested);
    layout->addWidget(header_);
    modeChips_ = new ModeChips(settings_, this);
    layout->addWidget(modeChips_);
    quickActions_ = new QuickActionsPanel(settings_, this);
    connect(quickActions_, &QuickActionsPanel::actionUsed, this, &RecordingWindowView::useQuickAction);
    layout->addWidget(quickActions_);
    optionsRow_ = new RecordingOptionsRow(settings_, controller_.microphoneChoice(), this);
    layout->addWidget(optionsRow_);
    transcriptArea_ = new TranscriptArea(controller_, delivery, this);
    layout->addWidget(transcriptArea_, 1);
    actionRow_ = new RecordingActionRow(controller_, delivery, this);
    layout->addWidget(actionRow_);
    voiceInterface_ = new VoiceInterfaceSection(settings_, services.notifications, this);
    layout->addWidget(voiceInterface_);

    connect(&controller_, &RecordingController::isRecordingChanged, this, &RecordingWindowView::refreshRecordingState);
    connect(&controller_, &RecordingController::liveTextChanged, this, &RecordingWindowView::refreshTranscript);
    connect(&delivery, &TranscriptDelivery::transcriptionTextChanged, this, &RecordingWindowView::refreshTranscript);
    connect(&delivery, &TranscriptDelivery::isImprovingChanged, this, &RecordingWindowView::refreshTranscript);
    connect(&controller_.microphoneChoice(), &MicrophoneChoice::nameChanged, this, &RecordingWindowView::refreshSettings);
    connect(&controller_, &RecordingController::audioLevelChanged, this,
            [this] { transcriptArea_->showLevel(controller_.audioLevel()); });
    for (auto signal : {&AppSettings::windowTransparencyChanged, &AppSettings::selectedModeChanged,
                        &AppSettings::selectedLanguageChanged, &AppSettings::translateModeEnabledChanged,
                        &AppSettings::translateSourceLanguageChanged, &AppSettings::translateTargetLanguageChanged})
        connect(&settings_, signal, this, &RecordingWindowView::refreshSettings);
    connect(&settings_, &AppSettings::wakeWordEnabledChanged, voiceInterface_, &VoiceInterfaceSection::refresh);
    connect(&settings_, &AppSettings::wakeWordChanged, voiceInterface_, &VoiceInterfaceSection::refresh);

    refreshSettings();
    refreshRecordingState();
    voiceInterface_->refresh();
}

bool RecordingWindowView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        fitHeightToWidth();
    return handled;
}

void RecordingWindowView::fitHeightToWidth()
{
    // The wrapping rows need more height the narrower the window is; the
    // window follows the view's minimum, so nothing is squeezed on top of another.
    // Only once shown: before that the width is not the window's yet.
    if (!isVisible())
        return;
    const int needed = layout()->totalMinimumHeightForWidth(width());
    if (needed != minimumHeight())
        setMinimumHeight(needed);
}

void RecordingWindowView::useQuickAction(const QuickAction& action)
{
    clipboard_.copy(QuickActionOperations::clipboardText(action, controller_.delivery().transcriptionText()));
    notifier_.showNotification(QuickActionOperations::copiedMessage(action));
}

void RecordingWindowView::refreshRecordingState()
{
    const bool recording = controller_.isRecording();
    header_->showRecording(recording);
    actionRow_->showRecording(recording);
    optionsRow_->showRecording(recording);
    refreshTranscript();
}

void RecordingWindowView::refreshTranscript()
{
    transcriptArea_->refresh();
    const TranscriptDelivery& delivery = controller_.delivery();
    actionRow_->showTextState(!delivery.transcriptionText().isEmpty(), delivery.isImproving());
}

void RecordingWindowView::refreshSettings()
{
    header_->showTransparency(settings_.windowTransparency());
    emit backgroundOpacityChanged(settings_.windowTransparency());
    modeChips_->refresh();
    optionsRow_->refresh();
}
