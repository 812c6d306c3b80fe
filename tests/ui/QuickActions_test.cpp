/*
 * Tests the quick action operations and the editor sheet. Covered are trimming and the save rule,
 * and add, edit and remove against a temporary settings store, each checked again by reloading
 * that store. Also covered are the clipboard text built from an action and the sheet's enable,
 * save and cancel behaviour through its buttons and signals.
 */
#include "settings/QuickActionOperations.h"
#include "tests/support/TempSettings.h"
#include "ui/QuickActionEditorSheet.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace QuickActionOperations;

// Only spaces and tabs at either end are cut; newlines stay, as the third case shows. canSave
// needs both name and prompt non-empty after that trim.
TEST(QuickActionOperations, TrimmingRemovesSpacesAndTabsOnly)
{
    EXPECT_EQ(trimSpacesAndTabs("  Wort  "), "Wort");
    EXPECT_EQ(trimSpacesAndTabs("\t Wort\t"), "Wort");
    EXPECT_EQ(trimSpacesAndTabs("\nPrompt\n "), "\nPrompt\n");
    EXPECT_EQ(trimSpacesAndTabs("   "), "");
    EXPECT_FALSE(canSave("   ", "prompt"));
    EXPECT_FALSE(canSave("name", "\t"));
    EXPECT_TRUE(canSave(" n ", "\np"));
}

TEST(QuickActionOperations, AddAppendsTrimmedAndSaves)
{
    TempSettings temp;
    auto settings = temp.load();
    // Both fields are trimmed before storing. The size check of seven means six actions were there
    // before the add.
    const QuickAction added = add(*settings, "  Deploy  ", "\tBitte deployen. ");
    ASSERT_EQ(settings->quickActions().size(), 7);
    EXPECT_EQ(settings->quickActions().last(), added);
    EXPECT_EQ(added.name, "Deploy");
    EXPECT_EQ(added.prompt, "Bitte deployen.");
    // Loading the store afresh proves that add wrote to disk, not only to the in-memory list.
    EXPECT_EQ(temp.load()->quickActions().last(), added);
}

TEST(QuickActionOperations, EditKeepsPositionAndId)
{
    TempSettings temp;
    auto settings = temp.load();
    const QuickAction second = settings->quickActions().at(1);
    // The edited action stays at index 1 under the same id, with name and prompt trimmed.
    EXPECT_TRUE(edit(*settings, second.id, " Neu ", " Neuer Prompt "));
    const QuickAction edited = temp.load()->quickActions().at(1);
    EXPECT_EQ(edited.id, second.id);
    EXPECT_EQ(edited.name, "Neu");
    EXPECT_EQ(edited.prompt, "Neuer Prompt");

    const auto before = settings->quickActions();
    // An id that matches no action returns false and leaves the list untouched.
    EXPECT_FALSE(edit(*settings, QUuid::createUuid(), "x", "y"));
    EXPECT_EQ(settings->quickActions(), before);
}

TEST(QuickActionOperations, DeleteRemovesAndSaves)
{
    TempSettings temp;
    auto settings = temp.load();
    const QuickAction first = settings->quickActions().first();
    remove(*settings, first.id);
    const auto stored = temp.load()->quickActions();
    // Five left of the six defaults, and none of them with the removed id.
    EXPECT_EQ(stored.size(), 5);
    EXPECT_TRUE(std::none_of(stored.begin(), stored.end(), [&](const QuickAction& a) { return a.id == first.id; }));
}

TEST(QuickActionOperations, UsingAnActionBuildsTheClipboardText)
{
    const QuickAction commit = QuickActions::defaults().first();
    EXPECT_EQ(clipboardText(commit, ""), "Bitte commiten und pushen auf GitHub.");
    // The transcript is appended after one space. An empty transcript yields the prompt alone.
    EXPECT_EQ(clipboardText(commit, "fix the login bug"), "Bitte commiten und pushen auf GitHub. fix the login bug");
    EXPECT_EQ(copiedMessage(commit), "Commit & Push copied!");
}

// The sheet's constructor takes title, name and prompt. Save is enabled only when both fields pass
// the same trim rule as canSave.
TEST(QuickActionEditorSheet, SaveEnabledOnlyWithNameAndPrompt)
{
    QuickActionEditorSheet sheet("Neue Quick Action", "", "");
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    sheet.nameField()->setText("   ");
    sheet.promptEditor()->setPlainText("Prompt");
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    sheet.nameField()->setText(" Name ");
    EXPECT_TRUE(sheet.saveButton()->isEnabled());

    QSignalSpy saved(&sheet, &QuickActionEditorSheet::saved);
    sheet.saveButton()->click();
    ASSERT_EQ(saved.count(), 1);
    // The sheet emits the text untrimmed; trimming is left to the operations.
    EXPECT_EQ(saved.at(0).at(0).toString(), " Name ");
    EXPECT_EQ(saved.at(0).at(1).toString(), "Prompt");
}

TEST(QuickActionEditorSheet, CancelEmitsCancelled)
{
    QuickActionEditorSheet sheet("Quick Action bearbeiten", "A", "B");
    QSignalSpy cancelled(&sheet, &QuickActionEditorSheet::cancelled);
    QSignalSpy saved(&sheet, &QuickActionEditorSheet::saved);
    sheet.cancelButton()->click();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(saved.count(), 0);
    // The title is the first constructor argument.
    EXPECT_EQ(sheet.windowTitle(), "Quick Action bearbeiten");
}

} // namespace
