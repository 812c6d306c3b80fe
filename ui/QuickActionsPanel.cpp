/*
 * Shows one chip per quick action from AppSettings plus a trailing add button, laid out in a
 * wrapping FlowLayout. The whole chip set is rebuilt from scratch whenever the settings report a
 * change or the edit mode flips, so a chip holds nothing but widgets and copies of its action's
 * data. In edit mode each chip gains edit and delete buttons and its use button is disabled. Add
 * and edit open a QuickActionEditorSheet whose saved signal writes back through
 * QuickActionOperations.
 */
#include "ui/QuickActionsPanel.h"

#include "settings/AppSettings.h"
#include "settings/QuickActionOperations.h"
#include "ui/FlowLayout.h"
#include "ui/QuickActionEditorSheet.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Creates a flat tool button with a square icon of the given size, a tool tip and an object name;
// the panel's style sheet matches the object names of the per-chip edit and delete buttons.
QToolButton* smallButton(const QIcon& icon, int size, const QString& tip, const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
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
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 8pt; letter-spacing: 1.5px; color: rgba(255,255,255,128);"));
    header->addWidget(title);
    header->addStretch();
    editButton_ = smallButton(QIcon(), 16, QString(), QStringLiteral("editQuickActions"), this);
    connect(editButton_, &QToolButton::clicked, this, [this] { setEditing(!editing_); });
    header->addWidget(editButton_);
    layout->addLayout(header);

    auto* chipArea = new QWidget(this);
    // The flow layout is installed on chipArea, so chips must be children of
    // flow_->parentWidget(), which makeChip and the add button both use.
    flow_ = new FlowLayout(chipArea, 6);
    layout->addWidget(chipArea);
    // The %1 placeholder sets the hover color, and the [editing="true"] selector matches the
    // dynamic property that makeChip sets on each chip.
    setStyleSheet(QStringLiteral(
        "#quickActionChip { background: rgba(255,255,255,20); border: 1px solid rgba(255,255,255,38); border-radius: 10px; }"
        "#quickActionChip[editing=\"true\"] { border-color: rgba(255,122,0,150); }"
        "QPushButton#useQuickAction { background: transparent; border: none; padding: 3px 10px; }"
        "QPushButton#useQuickAction:hover { color: %1; }"
        "QPushButton#useQuickAction:disabled { color: rgba(255,255,255,215); padding-right: 2px; }"
        "QToolButton#editQuickAction, QToolButton#deleteQuickAction { padding: 1px; border: none; }")
                      .arg(Theme::orange));

    connect(&settings_, &AppSettings::quickActionsChanged, this, &QuickActionsPanel::rebuildChips);
    // Sets the pencil icon and builds the first chip set; editing_ already starts false, so this
    // call matters only for those side effects.
    setEditing(false);
}

void QuickActionsPanel::setEditing(bool editing)
{
    editing_ = editing;
    editButton_->setIcon(editing_ ? SymbolIcons::icon(QStringLiteral("checkmark.circle.fill"), QColor(52, 199, 89))
                                  : SymbolIcons::icon(QStringLiteral("pencil.circle"), QColor(255, 255, 255, 170)));
    editButton_->setToolTip(editing_ ? QStringLiteral("Fertig") : QStringLiteral("Quick Actions bearbeiten"));
    rebuildChips();
}

void QuickActionsPanel::rebuildChips()
{
    // removeWidget detaches each old chip from the layout at once, while deleteLater postpones the
    // deletion to the event loop, so a chip whose own signal led here is not destroyed during
    // delivery.
    for (QWidget* chip : std::as_const(chips_)) {
        flow_->removeWidget(chip);
        chip->deleteLater();
    }
    chips_.clear();
    for (const QuickAction& action : settings_.quickActions())
        chips_.append(makeChip(action));

    // The add button is recreated on every rebuild and joins chips_, so the next rebuild removes
    // and deletes it with the chips; it always ends up last in the flow.
    QToolButton* add = smallButton(SymbolIcons::icon(QStringLiteral("plus.circle.fill"), QColor(Theme::accent)), 18,
                                   QStringLiteral("Neue Quick Action"), QStringLiteral("addQuickAction"),
                                   flow_->parentWidget());
    connect(add, &QToolButton::clicked, this, &QuickActionsPanel::openAddSheet);
    chips_.append(add);

    for (QWidget* chip : std::as_const(chips_))
        flow_->addWidget(chip);
    flow_->parentWidget()->updateGeometry();
}

QWidget* QuickActionsPanel::makeChip(const QuickAction& action)
{
    auto* chip = new QFrame(flow_->parentWidget());
    chip->setObjectName(QStringLiteral("quickActionChip"));
    // This dynamic property is read by the style sheet's editing selector. A mode change recreates
    // the chips instead of updating them, so the property is only ever set on a fresh widget.
    chip->setProperty("editing", editing_);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, editing_ ? 4 : 0, 0);
    row->setSpacing(2);

    // A lone "&" would turn into a keyboard accelerator.
    auto* use = new QPushButton(QString(action.name).replace(QLatin1Char('&'), QStringLiteral("&&")), chip);
    use->setObjectName(QStringLiteral("useQuickAction"));
    use->setToolTip(action.prompt);
    use->setCursor(Qt::PointingHandCursor);
    // While editing, the name is disabled so a click does not use the action; the style sheet
    // keeps the disabled text readable and trims its right padding.
    use->setEnabled(!editing_);
    // The lambda holds its own copy of the action, so the emitted value does not depend on the
    // settings list after the chip was built.
    connect(use, &QPushButton::clicked, this, [this, action] { emit actionUsed(action); });
    row->addWidget(use);

    if (editing_) {
        auto* edit = smallButton(SymbolIcons::icon(QStringLiteral("pencil"), QColor(255, 255, 255, 200)), 13,
                                 QStringLiteral("Bearbeiten"), QStringLiteral("editQuickAction"), chip);
        connect(edit, &QToolButton::clicked, this, [this, action] { openEditSheet(action); });
        row->addWidget(edit);
        auto* remove = smallButton(SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), QColor(255, 59, 48)), 15,
                                   QStringLiteral("Löschen"), QStringLiteral("deleteQuickAction"), chip);
        // Only the id is captured, so the removal identifies the entry in the settings rather than
        // a snapshot of it.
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
    // Captures the id rather than the action, so edit applies the new name and prompt to whatever
    // entry carries that id at save time.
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
    // sheet_ is a QPointer, so after a sheet finishes and deletes itself it reads null, and the
    // check above does nothing.
    sheet_ = sheet;
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    sheet->setStyleSheet(Theme::windowStyleSheet() + QStringLiteral("QDialog { background: %1; }").arg(Theme::windowBackground));
    sheet->open();
}
