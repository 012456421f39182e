// How fast the forwarder empties a backlog: a history of kBacklogRows
// device records, as a host holds after an outage, sent to the server of
// ZEVO_BENCH_POSTGRES_URI (bench/run-benchmarks.sh starts a throw-away
// one) from the first row to the last, in the forwarder's batches. Each
// iteration is a forwarder of a host name of its own, so that it sends
// every row again; rows_per_s is the figure to compare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "standin/history/history_forwarder.h"
#include "standin/history/history_store.h"
#include "standin/history/record_fields.h"
#include "standin/os/temporary_directory.h"

namespace {

constexpr std::size_t kBacklogRows = 20000;
constexpr std::uint32_t kDevices = 100;

// A record of device `dataId` at round `round`, its points changing from
// row to row as a site's do.
std::vector<std::uint8_t> deviceRecord(std::uint32_t dataId, std::uint32_t round) {
    std::vector<std::uint8_t> record(standin::kRecordSize, 0);
    for (std::size_t byte = 0; byte < 4; ++byte) {
        record[standin::kRecordDataIdOffset + byte] = static_cast<std::uint8_t>(dataId >> (8 * byte));
    }
    for (std::size_t k = 0; k < standin::kRecordBinaryInputs; ++k) {
        record[standin::kRecordBinaryInputsOffset + k] = static_cast<std::uint8_t>((round + k) % 2);
    }
    for (std::size_t j = 0; j < standin::kRecordAnalogInputs; ++j) {
        const float value = 20.0F + static_cast<float>(round % 1000) / 7.0F + static_cast<float>(j);
        std::memcpy(record.data() + standin::kRecordAnalogInputsOffset + 4 * j, &value, sizeof value);
    }
    return record;
}

void BM_BacklogForwarded(benchmark::State& state) {
    const char* uri = std::getenv("ZEVO_BENCH_POSTGRES_URI");
    if (uri == nullptr || *uri == '\0') {
        state.SkipWithError("no PostgreSQL server (ZEVO_BENCH_POSTGRES_URI unset)");
        return;
    }
    standin::TemporaryDirectory directory("zevo-bench-backlog-");
    const std::string path = directory.path() + "/history.db";
    {
        standin::HistoryStore history(path);
        for (std::uint32_t row = 0; row < kBacklogRows; ++row) {
            history.append(300 + row % kDevices, "2026-12-21T09:00:05",
                           deviceRecord(300 + row % kDevices, row));
        }
    }
    int run = 0;
    for (auto _ : state) {
        standin::ForwarderSettings settings;
        settings.historyPath = path;
        settings.uri = uri;
        // A name of its own per run and per benchmark process.
        settings.hostName = "backlog-" + directory.path().substr(directory.path().rfind('-') + 1) + "-" +
                            std::to_string(++run);
        standin::HistoryForwarder forwarder(settings, [](const std::string& line) {
            std::cerr << "zevo-bench-round: " << line << std::endl;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (forwarder.forwardedRows() < kBacklogRows) {
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError("the forwarder did not send the backlog within 2 minutes");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(kBacklogRows) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BacklogForwarded)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
