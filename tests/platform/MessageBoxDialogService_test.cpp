#include "platform/linux/gui/AccessoryAlertDialog.h"
#include "platform/linux/gui/MessageBoxDialogService.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Acts on the modal dialog once it is up, from inside its event loop.
void whenDialogShows(std::function<void(QDialog&)> act)
{
    QTimer::singleShot(0, qApp, [act = std::move(act)] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<AccessoryAlertDialog*>(widget); dialog && dialog->isVisible()) {
                act(*dialog);
                return;
            }
        }
        whenDialogShows(act);
    });
}

void press(QDialog& dialog, int button)
{
    auto* b = dialog.findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(button));
    ASSERT_NE(b, nullptr);
    b->click();
}

TEST(MessageBoxDialogService, PromptGivesTheTypedTextAndTheButton)
{
    MessageBoxDialogService dialogs;
    TextPromptRequest request;
    request.alert = {QStringLiteral("Save"), QStringLiteral("Name?"), AlertRequest::Style::informational,
                     {QStringLiteral("Save"), QStringLiteral("Cancel")}};
    request.placeholder = QStringLiteral("e.g., here");
    whenDialogShows([](QDialog& dialog) {
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("promptField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->placeholderText(), QStringLiteral("e.g., here"));
        EXPECT_EQ(field->size(), QSize(300, 24));
        QTest::keyClicks(field, QStringLiteral(" My Desk "));
        press(dialog, 1);
    });
    const TextPromptAnswer answer = dialogs.runTextPrompt(request);
    EXPECT_EQ(answer.button, 1);
    EXPECT_EQ(answer.text, QStringLiteral(" My Desk "));
}

TEST(MessageBoxDialogService, PickerGivesTheSelectedRowOrNone)
{
    MessageBoxDialogService dialogs;
    ListPickerRequest request;
    request.alert = {QStringLiteral("Manage"), QString(), AlertRequest::Style::informational,
                     {QStringLiteral("Done"), QStringLiteral("Delete Selected")}};
    request.rows = {{QStringLiteral("A"), QStringLiteral("1 windows, 1 monitor(s)")},
                    {QStringLiteral("B"), QStringLiteral("2 windows, 2 monitor(s)")}};
    for (const int row : {1, -1}) {
        whenDialogShows([row](QDialog& dialog) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("pickerList"));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count(), 2);
            EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
            EXPECT_EQ(list->item(0)->sizeHint().height(), 40);
            if (row >= 0)
                list->setCurrentRow(row);
            press(dialog, 1);
        });
        const ListPickerAnswer answer = dialogs.runListPicker(request);
        EXPECT_EQ(answer.button, 1);
        EXPECT_EQ(answer.selectedRow, row);
    }
}

double luminance(QColor colour)
{
    const auto channel = [](float c) { return c <= 0.03928f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The strongest contrast between the drawn text of a label and the row behind it, from the pixels on screen.
double drawnContrast(QListWidget& list, QLabel& label)
{
    const QImage shot = list.viewport()->grab().toImage();
    const QRect area(label.mapTo(list.viewport(), QPoint(0, 0)), label.size());
    const QColor background = shot.pixelColor(area.topLeft());
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrast(shot.pixelColor(x, y), background));
    }
    return best;
}

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x1c, 0x4f, 0x8a));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

class PickerRows : public testing::TestWithParam<bool> {};

// Both lines of every row, selected or not, stay readable on a light and a dark theme.
TEST_P(PickerRows, AreReadableOnTheTheme)
{
    const QPalette before = QApplication::palette();
    if (GetParam())
        QApplication::setPalette(darkPalette());
    MessageBoxDialogService dialogs;
    ListPickerRequest request;
    request.alert.buttons = {QStringLiteral("Done"), QStringLiteral("Delete Selected")};
    request.rows = {{QStringLiteral("Desk"), QStringLiteral("3 windows, 2 monitor(s)")},
                    {QStringLiteral("Laptop"), QStringLiteral("1 windows, 1 monitor(s)")},
                    {QStringLiteral("Evening"), QStringLiteral("5 windows, 1 monitor(s)")}};
    whenDialogShows([](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("pickerList"));
        ASSERT_NE(list, nullptr);
        list->setCurrentRow(1);
        QCoreApplication::processEvents();
        for (int row = 0; row < list->count(); ++row) {
            QWidget* cell = list->itemWidget(list->item(row));
            for (const char* name : {"pickerTitle", "pickerDetail"}) {
                auto* label = cell->findChild<QLabel*>(QLatin1String(name));
                ASSERT_NE(label, nullptr);
                EXPECT_GE(drawnContrast(*list, *label), std::string(name) == "pickerTitle" ? 4.5 : 3.0)
                    << name << " of row " << row << (row == 1 ? " (selected)" : "");
            }
        }
        press(dialog, 0);
    });
    dialogs.runListPicker(request);
    QApplication::setPalette(before);
}

INSTANTIATE_TEST_SUITE_P(Themes, PickerRows, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

TEST(MessageBoxDialogService, ClosingThePromptIsNoButton)
{
    MessageBoxDialogService dialogs;
    TextPromptRequest request;
    request.alert.buttons = {QStringLiteral("Save"), QStringLiteral("Cancel")};
    whenDialogShows([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs.runTextPrompt(request).button, -1);
}

} // namespace
