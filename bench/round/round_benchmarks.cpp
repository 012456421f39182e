// The cost of closing one round, per threshold row or dictionary signal:
// RoundDone with its threshold pass over rows that all have a current value,
// against the stand-in host's services (no observer listening).
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "bench/round/bench_device.h"
#include "bench/round/dictionary_directory.h"

namespace {

void runRounds(benchmark::State& state, bench::BenchDevice& device, std::size_t rows) {
    device.RoundDone();  // makes the current values' members once
    const std::uint64_t allocationsBefore = bench::heapAllocations();
    for (auto _ : state) {
        device.RoundDone();
    }
    const double rowRounds = static_cast<double>(state.iterations()) * static_cast<double>(rows);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["allocs_per_row"] =
        static_cast<double>(bench::heapAllocations() - allocationsBefore) / rowRounds;
}

void BM_RoundDoneThresholdMode(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    bench::BenchDevice device;
    device.InitSetting(bench::thresholdSettings(rows));
    if (device.thresholdRows() != rows) {
        state.SkipWithError("the settings did not build the rows asked for");
        return;
    }
    runRounds(state, device, rows);
}
BENCHMARK(BM_RoundDoneThresholdMode)->Arg(1)->Arg(100)->Arg(10000);

void BM_RoundDoneDictionaryMode(benchmark::State& state) {
    bench::dictionaryFile();
    bench::BenchDevice device;
    device.InitSetting(Json::Value(Json::objectValue));
    if (device.dictionarySignals() != bench::kDictionaryEntries) {
        state.SkipWithError("the dictionary file did not load");
        return;
    }
    runRounds(state, device, bench::kDictionaryEntries);
}
BENCHMARK(BM_RoundDoneDictionaryMode);

}  // namespace
