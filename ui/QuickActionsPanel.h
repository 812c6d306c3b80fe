#pragma once

#include "settings/QuickAction.h"
#include "ui/QuickActionEditorSheet.h"

#include <QPointer>
#include <QWidget>

class AppSettings;
class FlowLayout;
class QToolButton;

// The quick-action chips of the recording window with their edit mode:
// use, add, edit and delete.
class QuickActionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit QuickActionsPanel(AppSettings& settings, QWidget* parent = nullptr);

    bool isEditing() const { return editing_; }
    void setEditing(bool editing);

    // The sheet currently open, if any (for tests and screenshots).
    QuickActionEditorSheet* openSheet() const { return sheet_; }
    void openAddSheet();
    void openEditSheet(const QuickAction& action);

signals:
    void actionUsed(const QuickAction& action);

private:
    void rebuildChips();
    QWidget* makeChip(const QuickAction& action);
    void showSheet(QuickActionEditorSheet* sheet);

    AppSettings& settings_;
    FlowLayout* flow_;
    QToolButton* editButton_;
    QList<QWidget*> chips_;
    bool editing_ = false;
    QPointer<QuickActionEditorSheet> sheet_;
};
