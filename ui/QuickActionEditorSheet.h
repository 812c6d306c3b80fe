#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The sheet that creates or changes a quick action: a name, a prompt,
// "Abbrechen" and "Speichern" (enabled only when both have content).
class QuickActionEditorSheet : public QDialog {
    Q_OBJECT
public:
    QuickActionEditorSheet(const QString& title, const QString& name, const QString& prompt, QWidget* parent = nullptr);

    QString name() const;
    QString prompt() const;

    QLineEdit* nameField() const { return nameField_; }
    QPlainTextEdit* promptEditor() const { return promptEditor_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

signals:
    void saved(const QString& name, const QString& prompt);
    void cancelled();

private:
    void updateSaveButton();

    QLineEdit* nameField_;
    QPlainTextEdit* promptEditor_;
    QPushButton* saveButton_;
    QPushButton* cancelButton_;
};
