#pragma once

#include "platform/WindowSystem.h"
#include "workspaces/WindowInfo.h"
#include "workspaces/WorkspaceServices.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Timer;

// The working directory behind terminal windows: read from the shell process
// under the terminal when a workspace is saved, and typed back as a cd line into
// the front terminal window when it is restored.
class TerminalContextDetector {
public:
    static inline const QString detectionMethod = QStringLiteral("/proc/<shell pid>/cwd");
    static constexpr double detectionQuality = 0.9;
    static constexpr std::chrono::milliseconds focusTimeout{2000};
    static constexpr std::chrono::milliseconds focusPoll{50};

    explicit TerminalContextDetector(const WorkspaceServices& services);
    ~TerminalContextDetector();

    // A window of a known terminal emulator, by its class or instance name.
    static bool isTerminalClass(const QString& className, const QString& instanceName);
    static bool isTerminalWindow(const SystemWindow& window);
    // One single-quoted shell word: every ' becomes '\''.
    static QString quotedForShell(const QString& directory);

    // The directory of the first zsh, bash or fish below the window's terminal
    // process; none for other windows, for "/" and when the terminal process
    // shows several windows (its shells cannot be told apart).
    std::optional<QString> detectWorkingDirectory(const WindowInfo& info, const SystemWindow& window);

    // Focuses the front terminal window, waits (bounded) until it has the focus,
    // then types cd '<directory>' and Return. done(false) on any failure, and
    // without typing when a shell of that terminal is not at its prompt (another
    // program holds the terminal's foreground).
    void restoreWorkingDirectory(const QString& directory, std::function<void(bool)> done);

    // Synthetic keystrokes work and a terminal window is open.
    bool checkTerminalPermission();
    // As the check; when it fails, an alert says what is missing.
    bool requestTerminalAutomationPermission();

private:
    std::optional<SystemWindow> frontTerminalWindow();
    // The topmost shell on each branch below pid, breadth first.
    QList<qint64> shellsBelow(qint64 pid);
    // Why typing into the terminal process's shells is unsafe; empty when every
    // one of them holds its terminal's foreground.
    QString reasonNotToType(qint64 terminalPid);
    void waitForFocus(quint64 window, std::chrono::steady_clock::time_point start, std::function<void(bool)> done);
    QString missingPrerequisite();

    WindowSystem& windowSystem_;
    ProcessTable& processes_;
    KeystrokeSender& keystrokes_;
    Clock& clock_;
    DialogService* dialogs_;
    std::unique_ptr<Timer> focusTimer_;
};
