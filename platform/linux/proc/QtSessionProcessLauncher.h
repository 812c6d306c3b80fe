#pragma once

#include "platform/SessionProcess.h"

#include <chrono>

// Session processes on QProcess; each child calls setpgid(0, 0) before exec,
// so signals to its group reach whatever it started.
class QtSessionProcessLauncher final : public SessionProcessLauncher {
public:
    explicit QtSessionProcessLauncher(std::chrono::milliseconds startTimeout = std::chrono::seconds(5));

    Launch launch(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                  Callbacks callbacks) override;

    // Longest output line kept; a longer one is dropped whole.
    static constexpr qsizetype maxLine = 64 * 1024 * 1024;

private:
    std::chrono::milliseconds startTimeout_;
};
