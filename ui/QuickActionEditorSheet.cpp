/*
 * Builds a modal, fixed-width dialog with a name field, a prompt editor and Abbrechen and
 * Speichern buttons, filled from the constructor's arguments. Each edit of either field reruns
 * updateSaveButton, which asks QuickActionOperations::canSave whether the current name and prompt
 * may be saved. Speichern emits saved with both texts and then accepts. Abbrechen emits cancelled
 * and then rejects, so listeners hear the outcome before the dialog finishes.
 */
#include "ui/QuickActionEditorSheet.h"

#include "settings/QuickActionOperations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a label parented to the dialog whose font differs from the inherited one only in point
// size.
QLabel* label(const QString& text, int pointSize, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPointSize(pointSize);
    l->setFont(font);
    return l;
}

} // namespace

QuickActionEditorSheet::QuickActionEditorSheet(const QString& title, const QString& name, const QString& prompt,
                                               QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(360);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(label(title, 15, this));

    auto* nameBlock = new QVBoxLayout;
    nameBlock->addWidget(label(QStringLiteral("Button Name"), 11, this));
    nameField_ = new QLineEdit(name, this);
    nameField_->setObjectName(QStringLiteral("quickActionName"));
    nameField_->setPlaceholderText(QStringLiteral("z.B. Commit & Push"));
    nameBlock->addWidget(nameField_);
    layout->addLayout(nameBlock);

    auto* promptBlock = new QVBoxLayout;
    promptBlock->addWidget(label(QStringLiteral("Prompt"), 11, this));
    promptEditor_ = new QPlainTextEdit(prompt, this);
    promptEditor_->setObjectName(QStringLiteral("quickActionPrompt"));
    promptEditor_->setFixedHeight(80);
    promptEditor_->document()->setDocumentMargin(4);
    promptBlock->addWidget(promptEditor_);
    layout->addLayout(promptBlock);

    auto* buttons = new QHBoxLayout;
    cancelButton_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    saveButton_ = new QPushButton(QStringLiteral("Speichern"), this);
    // As the default button, Speichern is the one that a press of Enter in the dialog activates.
    saveButton_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    buttons->addWidget(saveButton_);
    layout->addLayout(buttons);

    connect(nameField_, &QLineEdit::textChanged, this, &QuickActionEditorSheet::updateSaveButton);
    connect(promptEditor_, &QPlainTextEdit::textChanged, this, &QuickActionEditorSheet::updateSaveButton);
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        emit cancelled();
        reject();
    });
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        // Emits saved only while the contents pass canSave.
        if (!saveButton_->isEnabled())
            return;
        emit saved(this->name(), this->prompt());
        accept();
    });
    // Runs once for the prefilled texts, because the textChanged connections fire only on later
    // edits.
    updateSaveButton();
}

QString QuickActionEditorSheet::name() const { return nameField_->text(); }

QString QuickActionEditorSheet::prompt() const { return promptEditor_->toPlainText(); }

void QuickActionEditorSheet::updateSaveButton()
{
    // Reads both fields fresh on each call, so the result reflects whichever field just changed.
    saveButton_->setEnabled(QuickActionOperations::canSave(name(), prompt()));
}
