// Encoding and decoding a workspaces file of 100 workspaces with 40 windows each
// (every optional field present). Goal: under 50 ms each, and the typed decode
// at most twice a plain QJsonDocument parse of the same bytes.
#include "tests/support/WorkspaceSamples.h"
#include "workspaces/WorkspaceCodec.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

WorkspaceList largeList()
{
    WorkspaceList list;
    for (int i = 0; i < 100; ++i) {
        WorkspaceConfiguration workspace = WorkspaceSamples::workspace(QStringLiteral("Workspace %1").arg(i), 40);
        workspace.lastUsed = WorkspaceSamples::utc(2025, 4, 1, 9, 30, 0);
        workspace.tags = {QStringLiteral("quick-save")};
        workspace.notes = QStringLiteral("Notes for workspace %1").arg(i);
        list.append(workspace);
    }
    return list;
}

void BM_EncodeWorkspaces(benchmark::State& state)
{
    const WorkspaceList list = largeList();
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto json = WorkspaceCodec::encode(list);
        bytes = json->size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["fileBytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_EncodeWorkspaces)->Unit(benchmark::kMillisecond);

void BM_DecodeWorkspaces(benchmark::State& state)
{
    const QByteArray json = *WorkspaceCodec::encode(largeList());
    for (auto _ : state) {
        const auto list = WorkspaceCodec::decode(json);
        if (!list || list->size() != 100)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_DecodeWorkspaces)->Unit(benchmark::kMillisecond);

// The yardstick for the typed decode: parsing alone, no field read.
void BM_ParseWorkspacesJson(benchmark::State& state)
{
    const QByteArray json = *WorkspaceCodec::encode(largeList());
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(json);
        if (document.array().size() != 100)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_ParseWorkspacesJson)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
