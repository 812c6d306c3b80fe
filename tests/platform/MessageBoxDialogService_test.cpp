#include "platform/linux/gui/AccessoryAlertDialog.h"
#include "platform/linux/gui/MessageBoxDialogService.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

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

TEST(MessageBoxDialogService, ClosingThePromptIsNoButton)
{
    MessageBoxDialogService dialogs;
    TextPromptRequest request;
    request.alert.buttons = {QStringLiteral("Save"), QStringLiteral("Cancel")};
    whenDialogShows([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs.runTextPrompt(request).button, -1);
}

} // namespace
