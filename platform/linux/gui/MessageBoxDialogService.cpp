#include "platform/linux/gui/MessageBoxDialogService.h"

#include "platform/linux/gui/AccessoryAlertDialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

int MessageBoxDialogService::runAlert(const AlertRequest& request)
{
    QMessageBox box;
    box.setText(request.message);
    box.setInformativeText(request.informativeText);
    switch (request.style) {
    case AlertRequest::Style::informational:
        box.setIcon(QMessageBox::Information);
        break;
    case AlertRequest::Style::warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case AlertRequest::Style::critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    QList<QAbstractButton*> buttons;
    for (const QString& title : request.buttons)
        buttons.append(box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.isEmpty())
        box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

TextPromptAnswer MessageBoxDialogService::runTextPrompt(const TextPromptRequest& request)
{
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("promptField"));
    field->setPlaceholderText(request.placeholder);
    field->setFixedSize(request.fieldSize);
    AccessoryAlertDialog dialog(request.alert, field);
    field->setFocus();
    TextPromptAnswer answer;
    answer.button = dialog.run();
    answer.text = field->text();
    return answer;
}

namespace {

// Name over "  <details>", the second line smaller and dimmer; both cut at the end.
QWidget* pickerRow(const ListPickerRequest::Row& row, int width)
{
    auto* cell = new QWidget;
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(2);
    const auto line = [&](const QString& text, int points, QFont::Weight weight, const char* name) {
        auto* label = new QLabel;
        label->setObjectName(QLatin1String(name));
        QFont font = label->font();
        font.setPointSize(points);
        font.setWeight(weight);
        label->setFont(font);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width - 10));
        layout->addWidget(label);
    };
    line(row.title, 13, QFont::Medium, "pickerTitle");
    line(QStringLiteral("  ") + row.detail, 11, QFont::Normal, "pickerDetail");
    return cell;
}

// The row's lines in the colours of the list's text, or of selected text on the
// highlight; the details dimmed by mixing toward the background, so they stay
// readable on light and dark themes alike.
void colourPickerRow(QWidget* cell, const QPalette& list, bool selected)
{
    const QColor text = list.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor back = list.color(selected ? QPalette::Highlight : QPalette::Base);
    const QColor dim = QColor::fromRgbF(text.redF() * 0.7f + back.redF() * 0.3f, text.greenF() * 0.7f + back.greenF() * 0.3f,
                                        text.blueF() * 0.7f + back.blueF() * 0.3f);
    for (auto [name, colour] : {std::pair{"pickerTitle", text}, std::pair{"pickerDetail", dim}}) {
        if (auto* label = cell->findChild<QLabel*>(QLatin1String(name))) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        }
    }
}

} // namespace

ListPickerAnswer MessageBoxDialogService::runListPicker(const ListPickerRequest& request)
{
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("pickerList"));
    list->setFixedSize(request.listSize);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAlternatingRowColors(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::StyledPanel);
    const int rowWidth = request.listSize.width() - 30;
    for (const ListPickerRequest::Row& row : request.rows) {
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(QSize(rowWidth, 40));
        item->setData(Qt::AccessibleTextRole, row.title);
        list->setItemWidget(item, pickerRow(row, rowWidth));
    }
    const auto colourRows = [list] {
        for (int i = 0; i < list->count(); ++i)
            colourPickerRow(list->itemWidget(list->item(i)), list->palette(), list->item(i)->isSelected());
    };
    colourRows();
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, colourRows);
    AccessoryAlertDialog dialog(request.alert, list);
    ListPickerAnswer answer;
    answer.button = dialog.run();
    const QList<QListWidgetItem*> selected = list->selectedItems();
    answer.selectedRow = selected.isEmpty() ? -1 : list->row(selected.first());
    return answer;
}

void MessageBoxDialogService::openUrl(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}
