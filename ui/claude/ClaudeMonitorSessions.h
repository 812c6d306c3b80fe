#pragma once

#include "ui/claude/ClaudeMonitorCard.h"

#include <functional>

class ClaudeLogFilter;
class Clock;
class DaemonClient;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class TerminalSessionController;

// The daemon's sessions (select, stop) and the form that opens a terminal
// session in a chosen repository.
class ClaudeMonitorSessions : public ClaudeMonitorCard {
    Q_OBJECT
public:
    // The chosen folder, or empty when the user cancelled; unset: a folder dialog.
    using ChooseDirectory = std::function<QString(QWidget* parent)>;

    ClaudeMonitorSessions(DaemonClient& daemon, TerminalSessionController& terminal, ClaudeLogFilter& selection,
                          Clock& clock, ChooseDirectory chooseDirectory, QWidget* parent = nullptr);

    bool showStartSession() const { return showStartSession_; }
    QString newSessionRepoPath() const { return newSessionRepoPath_; }

    void refresh();

private:
    QWidget* buildNewSessionForm();
    void toggleStartSession();
    void chooseFolder();
    void openTerminalPressed();

    DaemonClient& daemon_;
    TerminalSessionController& terminal_;
    ClaudeLogFilter& selection_;
    Clock& clock_;
    ChooseDirectory chooseDirectory_;
    bool showStartSession_ = false;
    QString newSessionRepoPath_;
    QToolButton* newSessionButton_;
    QWidget* newSessionForm_ = nullptr;
    QLineEdit* repoPathField_ = nullptr;
    QLabel* folderHint_ = nullptr;  // says what is missing when no folder was given
    QVBoxLayout* rows_ = nullptr;
};
