#include "ui/recording/VoiceInterfaceSection.h"

#include "settings/AppSettings.h"
#include "settings/InProcessNotificationCenter.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"
#include "ui/recording/RecordingParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

VoiceInterfaceSection::VoiceInterfaceSection(AppSettings& settings, InProcessNotificationCenter& notifications,
                                             QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
    , notifications_(notifications)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("VOICE INTERFACE"), this);
    title->setObjectName(QStringLiteral("sectionTitle"));
    header->addWidget(title);
    header->addStretch();
    voiceSwitch_ = new ToggleSwitch(this);
    voiceSwitch_->setObjectName(QStringLiteral("voiceInterfaceSwitch"));
    // The shell switches the wake word; the switch only asks for it.
    connect(voiceSwitch_, &ToggleSwitch::clicked, this,
            [this] { notifications_.post(QString::fromLatin1(InProcessNotificationCenter::toggleWakeWordListening)); });
    header->addWidget(voiceSwitch_);
    column->addLayout(header);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    voiceIcon_ = new QLabel(card);
    voiceIcon_->setObjectName(QStringLiteral("voiceIcon"));
    voiceIcon_->setFixedSize(20, 20);
    row->addWidget(voiceIcon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    voiceTitle_ = new QLabel(card);
    voiceTitle_->setObjectName(QStringLiteral("voiceTitle"));
    voiceSubtitle_ = new QLabel(card);
    voiceSubtitle_->setObjectName(QStringLiteral("voiceSubtitle"));
    voiceSubtitle_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140); font-size: 8pt;"));
    texts->addWidget(voiceTitle_);
    texts->addWidget(voiceSubtitle_);
    row->addLayout(texts, 1);
    column->addWidget(card);
}

void VoiceInterfaceSection::refresh()
{
    const bool on = settings_.wakeWordEnabled();
    voiceSwitch_->setOn(on);
    voiceSwitch_->setToolTip(on ? QStringLiteral("Voice Interface deaktivieren")
                                : QStringLiteral("Voice Interface aktivieren (Wake-Word Listening)"));
    if (on) {
        voiceIcon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("waveform"), 20, RecordingParts::orange));
        voiceTitle_->setText(QString::fromUtf8("LISTENING FOR «") + settings_.wakeWord().toUpper() + QString::fromUtf8("»"));
        voiceTitle_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11pt; color: %1;").arg(Theme::orange));
        voiceSubtitle_->setText(QStringLiteral("Sag das Wake-Word um zu starten"));
    } else {
        voiceIcon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("mic.slash.fill"), 20, QColor(255, 255, 255, 150)));
        voiceTitle_->setText(QStringLiteral("VOICE INTERFACE OFF"));
        voiceTitle_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11pt; color: rgba(255,255,255,217);"));
        voiceSubtitle_->setText(QStringLiteral("Tippen zum Aktivieren"));
    }
}
