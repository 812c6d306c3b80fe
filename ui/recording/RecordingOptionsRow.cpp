#include "ui/recording/RecordingOptionsRow.h"

#include "dictation/MicrophoneChoice.h"
#include "settings/AppSettings.h"
#include "ui/FlowLayout.h"
#include "ui/SymbolIcons.h"
#include "ui/recording/RecordingParts.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using RecordingParts::addChoices;
using RecordingParts::menuButton;

RecordingOptionsRow::RecordingOptionsRow(AppSettings& settings, MicrophoneChoice& microphones, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
    , microphones_(microphones)
{
    auto* flow = new FlowLayout(this, 4);
    languageMenu_ = menuButton(QStringLiteral("languageMenu"), this);
    languageMenu_->setIcon(SymbolIcons::icon(QStringLiteral("globe")));
    microphoneMenu_ = menuButton(QStringLiteral("microphoneMenu"), this);
    microphoneMenu_->setIcon(SymbolIcons::icon(QStringLiteral("mic.fill")));
    optionsMenu_ = menuButton(QStringLiteral("optionsMenu"), this);
    optionsMenu_->setIcon(SymbolIcons::icon(QStringLiteral("slider.horizontal.3")));
    optionsMenu_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    optionsMenu_->setToolTip(QStringLiteral("Optionen"));
    translateButton_ = new QPushButton(QStringLiteral("Translate"), this);
    translateButton_->setObjectName(QStringLiteral("translateButton"));
    translateButton_->setCheckable(true);
    translateButton_->setCursor(Qt::PointingHandCursor);
    translateButton_->setStyleSheet(QStringLiteral("padding: 3px 8px;"));
    connect(translateButton_, &QPushButton::clicked, this, [this] {
        settings_.setTranslateModeEnabled(!settings_.translateModeEnabled());
        settings_.saveTranslateSettings();
    });
    sourceMenu_ = menuButton(QStringLiteral("translateSourceMenu"), this);
    translateArrow_ = new QLabel(this);
    translateArrow_->setPixmap(SymbolIcons::pixmap(QStringLiteral("arrow.right"), 12, QColor(255, 255, 255, 150)));
    translateArrow_->setAlignment(Qt::AlignCenter);
    targetMenu_ = menuButton(QStringLiteral("translateTargetMenu"), this);
    const int rowHeight = translateButton_->sizeHint().height();
    for (QWidget* w : {static_cast<QWidget*>(languageMenu_), static_cast<QWidget*>(microphoneMenu_),
                       static_cast<QWidget*>(optionsMenu_), static_cast<QWidget*>(translateButton_),
                       static_cast<QWidget*>(sourceMenu_), static_cast<QWidget*>(translateArrow_),
                       static_cast<QWidget*>(targetMenu_)}) {
        w->setFixedHeight(rowHeight);
        flow->addWidget(w);
    }

    connect(languageMenu_->menu(), &QMenu::aboutToShow, this, &RecordingOptionsRow::fillLanguageMenu);
    connect(microphoneMenu_->menu(), &QMenu::aboutToShow, this, &RecordingOptionsRow::fillMicrophoneMenu);
    connect(optionsMenu_->menu(), &QMenu::aboutToShow, this, &RecordingOptionsRow::fillOptionsMenu);
    connect(sourceMenu_->menu(), &QMenu::aboutToShow, this, &RecordingOptionsRow::fillTranslateMenus);
    connect(targetMenu_->menu(), &QMenu::aboutToShow, this, &RecordingOptionsRow::fillTranslateMenus);
    fillLanguageMenu();
    fillMicrophoneMenu();
    fillOptionsMenu();
    fillTranslateMenus();
}

void RecordingOptionsRow::fillLanguageMenu()
{
    QMenu* menu = languageMenu_->menu();
    menu->clear();
    addChoices(menu, settings_.selectedLanguage(), [this](TranscriptionLanguage value) {
        settings_.setSelectedLanguage(value);
        settings_.write(QStringLiteral("selectedLanguage"), rawValue(value));
    });
}

void RecordingOptionsRow::fillMicrophoneMenu()
{
    QMenu* menu = microphoneMenu_->menu();
    menu->clear();
    const auto selected = microphones_.selected();
    for (const AudioDeviceInfo& device : microphones_.available()) {
        QAction* action = menu->addAction(QString(device.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setCheckable(true);
        action->setChecked(selected && selected->id == device.id);
        action->setEnabled(!recording_);
        connect(action, &QAction::triggered, this, [this, device] { microphones_.select(device); });
    }
}

void RecordingOptionsRow::fillOptionsMenu()
{
    QMenu* menu = optionsMenu_->menu();
    menu->clear();
    if (settings_.selectedLanguage() == TranscriptionLanguage::swissGerman) {
        QAction* dialect = menu->addAction(QStringLiteral("Dialekt beibehalten"));
        dialect->setCheckable(true);
        dialect->setChecked(settings_.preserveDialect());
        connect(dialect, &QAction::triggered, this, [this](bool on) {
            settings_.setPreserveDialect(on);
            settings_.write(QStringLiteral("preserveDialect"), on);
        });
    }
    QAction* autoImprove = menu->addAction(QStringLiteral("Auto-improve"));
    autoImprove->setCheckable(true);
    autoImprove->setChecked(settings_.autoImproveEnabled());
    connect(autoImprove, &QAction::triggered, this, [this](bool on) {
        settings_.setAutoImproveEnabled(on);
        settings_.write(QStringLiteral("autoImproveEnabled"), on);
    });
    if (settings_.autoImproveEnabled()) {
        // A menu item shows either its icon or its check mark: here the check
        // mark tells which type is in use (the IMPROVE menu shows the icons).
        menu->addSeparator();
        addChoices(menu, settings_.autoImproveType(), [this](TextImprovementType value) {
            settings_.setAutoImproveType(value);
            settings_.write(QStringLiteral("autoImproveType"), rawValue(value));
        });
    }
}

void RecordingOptionsRow::fillTranslateMenus()
{
    QMenu* source = sourceMenu_->menu();
    source->clear();
    addChoices(source, settings_.translateSourceLanguage(), [this](TranslateSourceLanguage value) {
        settings_.setTranslateSourceLanguage(value);
        settings_.saveTranslateSettings();
    });
    QMenu* target = targetMenu_->menu();
    target->clear();
    addChoices(target, settings_.translateTargetLanguage(), [this](TranslateTargetLanguage value) {
        settings_.setTranslateTargetLanguage(value);
        settings_.saveTranslateSettings();
    });
}

void RecordingOptionsRow::showRecording(bool recording)
{
    recording_ = recording;
    for (QAction* action : microphoneMenu_->menu()->actions())
        action->setEnabled(!recording);
}

void RecordingOptionsRow::refresh()
{
    languageMenu_->setText(displayName(settings_.selectedLanguage()));
    // Long device names are cut so the row keeps its shape.
    const QString name = microphoneMenu_->fontMetrics().elidedText(microphones_.name(), Qt::ElideRight, 130);
    microphoneMenu_->setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")) + QStringLiteral(" \u2195"));
    microphoneMenu_->setToolTip(microphones_.name());

    const bool translating = settings_.translateModeEnabled();
    translateButton_->setChecked(translating);
    sourceMenu_->setVisible(translating);
    translateArrow_->setVisible(translating);
    targetMenu_->setVisible(translating);
    sourceMenu_->setText(rawValue(settings_.translateSourceLanguage()));
    targetMenu_->setText(rawValue(settings_.translateTargetLanguage()));
}
