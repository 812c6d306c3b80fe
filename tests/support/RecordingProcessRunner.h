#pragma once

#include "platform/ProcessRunner.h"

#include <QList>
#include <QPair>

#include <chrono>
#include <optional>

// Records every request. start(), startDetached() and sendSignal() go to the inner runner when
// one is given; run() never executes anything (tests must not run pkill -f on
// the machine) and answers with runResult, or else with runExitStatus.
class RecordingProcessRunner final : public ProcessRunner {
public:
    explicit RecordingProcessRunner(ProcessRunner* inner = nullptr)
        : inner_(inner)
    {
    }

    struct Call {
        QString program;
        QStringList arguments;
    };
    QList<Call> runs;
    QList<Call> starts;
    QList<Call> detachedStarts;
    QList<qint64> startedPids;
    QList<QPair<qint64, int>> sentSignals;
    int runExitStatus = 1;
    std::optional<Result> runResult;
    QList<std::chrono::milliseconds> runTimeouts;

    Launch start(const QString& program, const QStringList& arguments) override
    {
        starts.append({program, arguments});
        if (!inner_)
            return {nullptr, QStringLiteral("no runner")};
        Launch launch = inner_->start(program, arguments);
        if (launch.process)
            startedPids.append(launch.process->pid());
        return launch;
    }

    bool startDetached(const QString& program, const QStringList& arguments, QString& error) override
    {
        detachedStarts.append({program, arguments});
        if (!inner_) {
            error = QStringLiteral("no runner");
            return false;
        }
        return inner_->startDetached(program, arguments, error);
    }

    Result run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout) override
    {
        runs.append({program, arguments});
        runTimeouts.append(timeout);
        if (runResult)
            return *runResult;
        Result result;
        result.launched = true;
        result.exitStatus = runExitStatus;
        return result;
    }

    bool sendSignal(qint64 pid, int signal) override
    {
        sentSignals.append({pid, signal});
        return inner_ && inner_->sendSignal(pid, signal);
    }

private:
    ProcessRunner* inner_;
};
