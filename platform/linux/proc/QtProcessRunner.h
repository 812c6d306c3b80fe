#pragma once

#include "platform/ProcessRunner.h"

// Child processes through QProcess; signals through kill(2).
class QtProcessRunner final : public ProcessRunner {
public:
    Launch start(const QString& program, const QStringList& arguments) override;
    bool startDetached(const QString& program, const QStringList& arguments, QString& error) override;
    Result run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout) override;
    bool sendSignal(qint64 pid, int signal) override;
    void runCaptured(const QString& program, const QStringList& arguments,
                     std::chrono::milliseconds timeout, std::function<void(Output)> onFinished) override;
};
