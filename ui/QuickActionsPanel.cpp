#include "ui/QuickActionsPanel.h"

#include "settings/AppSettings.h"
#include "settings/QuickActionOperations.h"
#include "ui/FlowLayout.h"
#include "ui/QuickActionEditorSheet.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* smallButton(const QString& text, const QString& tip, const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QuickActionsPanel::QuickActionsPanel(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("QUICK ACTIONS"), this);
    title->setStyleSheet(QStringLiteral("font-weight:bold; letter-spacing:1px; color: rgba(255,255,255,128);"));
    header->addWidget(title);
    header->addStretch();
    editButton_ = smallButton(QString::fromUtf8("✎"), QStringLiteral("Quick Actions bearbeiten"),
                              QStringLiteral("editQuickActions"), this);
    connect(editButton_, &QToolButton::clicked, this, [this] { setEditing(!editing_); });
    header->addWidget(editButton_);
    layout->addLayout(header);

    auto* chipArea = new QWidget(this);
    flow_ = new FlowLayout(chipArea, 6);
    layout->addWidget(chipArea);

    connect(&settings_, &AppSettings::quickActionsChanged, this, &QuickActionsPanel::rebuildChips);
    rebuildChips();
}

void QuickActionsPanel::setEditing(bool editing)
{
    editing_ = editing;
    editButton_->setText(editing_ ? QString::fromUtf8("✔") : QString::fromUtf8("✎"));
    editButton_->setToolTip(editing_ ? QStringLiteral("Fertig") : QStringLiteral("Quick Actions bearbeiten"));
    rebuildChips();
}

void QuickActionsPanel::rebuildChips()
{
    for (QWidget* chip : std::as_const(chips_)) {
        flow_->removeWidget(chip);
        chip->deleteLater();
    }
    chips_.clear();
    for (const QuickAction& action : settings_.quickActions())
        chips_.append(makeChip(action));

    QToolButton* add = smallButton(QString::fromUtf8("＋"), QStringLiteral("Neue Quick Action"),
                                   QStringLiteral("addQuickAction"), flow_->parentWidget());
    connect(add, &QToolButton::clicked, this, &QuickActionsPanel::openAddSheet);
    chips_.append(add);

    for (QWidget* chip : std::as_const(chips_))
        flow_->addWidget(chip);
    flow_->parentWidget()->updateGeometry();
}

QWidget* QuickActionsPanel::makeChip(const QuickAction& action)
{
    auto* chip = new QWidget(flow_->parentWidget());
    chip->setObjectName(QStringLiteral("quickActionChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    auto* use = new QPushButton(action.name, chip);
    use->setObjectName(QStringLiteral("useQuickAction"));
    use->setToolTip(action.prompt);
    use->setCursor(Qt::PointingHandCursor);
    use->setEnabled(!editing_);
    connect(use, &QPushButton::clicked, this, [this, action] { emit actionUsed(action); });
    row->addWidget(use);

    if (editing_) {
        auto* edit = smallButton(QString::fromUtf8("✎"), QStringLiteral("Bearbeiten"), QStringLiteral("editQuickAction"), chip);
        connect(edit, &QToolButton::clicked, this, [this, action] { openEditSheet(action); });
        row->addWidget(edit);
        auto* remove = smallButton(QString::fromUtf8("✖"), QString(), QStringLiteral("deleteQuickAction"), chip);
        remove->setStyleSheet(QStringLiteral("color: #ff3b30;"));
        const QUuid id = action.id;
        // Deleting rebuilds the chips, this one included: defer past the click.
        connect(remove, &QToolButton::clicked, this,
                [this, id] { QMetaObject::invokeMethod(this, [this, id] { QuickActionOperations::remove(settings_, id); }, Qt::QueuedConnection); });
        row->addWidget(remove);
    }
    return chip;
}

void QuickActionsPanel::openAddSheet()
{
    auto* sheet = new QuickActionEditorSheet(QStringLiteral("Neue Quick Action"), QString(), QString(), window());
    connect(sheet, &QuickActionEditorSheet::saved, this,
            [this](const QString& name, const QString& prompt) { QuickActionOperations::add(settings_, name, prompt); });
    showSheet(sheet);
}

void QuickActionsPanel::openEditSheet(const QuickAction& action)
{
    auto* sheet = new QuickActionEditorSheet(QStringLiteral("Quick Action bearbeiten"), action.name, action.prompt, window());
    const QUuid id = action.id;
    connect(sheet, &QuickActionEditorSheet::saved, this, [this, id](const QString& name, const QString& prompt) {
        QuickActionOperations::edit(settings_, id, name, prompt);
    });
    showSheet(sheet);
}

void QuickActionsPanel::showSheet(QuickActionEditorSheet* sheet)
{
    // The add and edit sheets never show at the same time.
    if (sheet_)
        sheet_->reject();
    sheet_ = sheet;
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    sheet->setStyleSheet(Theme::windowStyleSheet() + QStringLiteral("QDialog { background: %1; }").arg(Theme::windowBackground));
    sheet->open();
}
