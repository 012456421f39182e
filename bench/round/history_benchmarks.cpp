// A round's time with its history row forwarded to PostgreSQL, against the
// same round without forwarding, in one run: RoundDone of a mode-5 device
// (100 threshold rows) whose SaveDeviceHistory commits a row to a real
// SQLite history, as the runner's does, while with forward:1 a
// HistoryForwarder sends those rows to the server of
// ZEVO_BENCH_POSTGRES_URI (bench/run-benchmarks.sh starts a throw-away
// one). Rounds come back to back here, thousands a second, far faster than
// any host saves, so the forwarder is as busy as it can be while they run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bench/round/bench_device.h"
#include "standin/history/history_forwarder.h"
#include "standin/history/history_reader.h"
#include "standin/history/history_store.h"
#include "standin/host/zevo_controller.h"
#include "standin/os/temporary_directory.h"
#include "standin/time/local_time.h"

namespace {

constexpr std::size_t kRows = 100;

// What the host run's services do with a round's calls, without its
// files: the history row committed on the device's thread, the threshold
// checks taken.
class HistoryServices : public standin::HostServices {
public:
    explicit HistoryServices(standin::HistoryStore& history) : history_(history) {}

    void settingsTaken(std::uint32_t /*dataId*/) override {}
    void postRecord(std::uint32_t /*dataId*/, int /*dataType*/, standin::RecordBytes /*record*/,
                    bool /*delayed*/) override {}
    void reset(std::uint32_t /*dataId*/) override {}
    bool checkThreshold(std::uint32_t /*dataId*/, const standin::ThresholdCheck& /*check*/) override {
        return true;
    }
    bool checkThresholdBool(std::uint32_t /*dataId*/, const standin::BoolThresholdCheck& /*check*/) override {
        return true;
    }
    bool checkAnalogueReport(std::uint32_t /*dataId*/, const std::string& /*signalId*/,
                             float /*value*/) override {
        return true;
    }
    bool checkRules(std::uint32_t /*dataId*/, const std::vector<rule_value>& /*rules*/) override {
        return false;
    }

    bool saveHistory(std::uint32_t dataId, standin::RecordBytes record) override {
        history_.append(dataId, standin::zonedTimeText(std::chrono::system_clock::now()), record.copy());
        return true;
    }

private:
    standin::HistoryStore& history_;
};

void BM_RoundSavedToHistory(benchmark::State& state) {
    const bool forwarding = state.range(0) != 0;
    const char* uri = std::getenv("ZEVO_BENCH_POSTGRES_URI");
    if (forwarding && (uri == nullptr || *uri == '\0')) {
        state.SkipWithError("no PostgreSQL server (ZEVO_BENCH_POSTGRES_URI unset)");
        return;
    }
    standin::TemporaryDirectory directory("zevo-bench-history-");
    const std::string path = directory.path() + "/history.db";
    standin::HistoryStore history(path);
    bench::BenchDevice device;
    // The device holds its controller weakly, as a host's devices do.
    const auto controller =
        std::make_shared<ZevoController>(std::make_shared<HistoryServices>(history), nullptr);
    device.Init(controller, 300, Json::Value(Json::objectValue));
    device.InitSetting(bench::thresholdSettings(kRows));

    std::optional<standin::HistoryForwarder> forwarder;
    if (forwarding) {
        standin::ForwarderSettings settings;
        settings.historyPath = path;
        settings.uri = uri;
        // A name of its own per run, so that no row of an earlier run is
        // taken for this one's.
        settings.hostName = "bench-" + directory.path().substr(directory.path().rfind('-') + 1);
        forwarder.emplace(settings, [](const std::string& line) {
            std::cerr << "zevo-bench-round: " << line << std::endl;
        });
    }
    device.RoundDone();
    standin::HistoryReader saved(path);
    if (saved.lastSeq() != 1) {
        state.SkipWithError("the round saved no history row");
        return;
    }
    // The rounds are timed once forwarding runs: the first row is on the
    // server.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (forwarder && forwarder->forwardedRows() == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            state.SkipWithError("the forwarder sent nothing within 10 s");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto _ : state) {
        device.RoundDone();
    }
    state.counters["rows"] = static_cast<double>(kRows);
    if (forwarder) {
        state.counters["forwarded_per_s"] =
            benchmark::Counter(static_cast<double>(forwarder->forwardedRows()), benchmark::Counter::kIsRate);
        state.counters["forwarded_fraction"] =
            static_cast<double>(forwarder->forwardedRows()) / static_cast<double>(state.iterations() + 1);
        // Rows sent while the rounds ran, as counted when they end (the
        // rest go while the forwarder is stopped, untimed).
    }
}
BENCHMARK(BM_RoundSavedToHistory)->ArgName("forward")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
