#pragma once

#include "settings/QuickAction.h"

class AppSettings;

// Adding, editing, deleting and using quick actions; every change is saved at once.
namespace QuickActionOperations {

// Removes spaces and tabs at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text);

// The editor may save only when both fields have something besides blanks.
bool canSave(const QString& name, const QString& prompt);

QuickAction add(AppSettings& settings, const QString& name, const QString& prompt);
// False when the action is no longer in the list (nothing changes then).
bool edit(AppSettings& settings, const QUuid& id, const QString& name, const QString& prompt);
void remove(AppSettings& settings, const QUuid& id);

// What using an action puts on the clipboard: the prompt, then the transcript if any.
QString clipboardText(const QuickAction& action, const QString& transcript);
// The notification body after using an action.
QString copiedMessage(const QuickAction& action);

} // namespace QuickActionOperations
