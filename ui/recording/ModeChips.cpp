#include "ui/recording/ModeChips.h"

#include "settings/AppSettings.h"
#include "ui/SymbolIcons.h"

#include <QHBoxLayout>
#include <QPushButton>

ModeChips::ModeChips(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto chip = [&](TranscriptionMode mode, const char* icon) {
        auto* button = new QPushButton(SymbolIcons::icon(QString::fromLatin1(icon)), displayName(mode), this);
        button->setObjectName(QStringLiteral("mode-") + rawValue(mode));
        button->setIconSize(QSize(14, 14));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, mode] {
            settings_.setSelectedMode(mode);
            settings_.write(QStringLiteral("selectedMode"), rawValue(mode));
        });
        row->addWidget(button);
        return button;
    };
    codeChip_ = chip(TranscriptionMode::code, "terminal");
    commChip_ = chip(TranscriptionMode::communication, "text.bubble.fill");
    row->addStretch();
}

void ModeChips::refresh()
{
    codeChip_->setChecked(settings_.selectedMode() == TranscriptionMode::code);
    commChip_->setChecked(settings_.selectedMode() == TranscriptionMode::communication);
}
