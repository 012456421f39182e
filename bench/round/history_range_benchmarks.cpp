// One device's last hour read back from a large history, as the live
// view's trend asks for it: 200 devices saving every 10 s for 28 hours,
// 2 million rows, the older half saved as an earlier version saved them
// (local time without offset), the newer half with offsets. Measured with
// the index on (data_id, saved_at), then without it, as a history of an
// earlier version is read before a host has opened it and added the index.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/history/history_reader.h"
#include "standin/history/history_store.h"
#include "standin/os/temporary_directory.h"
#include "standin/time/local_time.h"

namespace {

constexpr std::uint32_t kDevices = 200;
constexpr int kRowsPerDevice = 10000;
constexpr int kCycleSeconds = 10;
constexpr std::uint32_t kAskedDevice = 300 + kDevices / 2;
// 2026-12-25T00:00:00Z.
constexpr standin::UnixSeconds kFirstSave = 1798156800;
constexpr standin::UnixSeconds kLastSave = kFirstSave + (kRowsPerDevice - 1) * kCycleSeconds;

void run(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// The history, made once for every run of the process; the store makes its
// table and indexes, the rows go in in one transaction.
class LargeHistory {
public:
    LargeHistory() : directory_("zevo-bench-range-"), path_(directory_.path() + "/history.db") {
        standin::HistoryStore store(path_);
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        run(db, "BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO history(data_id, saved_at, record) VALUES(?1, ?2, ?3)", -1,
                           &insert, nullptr);
        const std::vector<std::uint8_t> record(46, 0x11);
        for (int round = 0; round < kRowsPerDevice; ++round) {
            const auto at = std::chrono::system_clock::from_time_t(kFirstSave + round * kCycleSeconds);
            std::string savedAt = standin::zonedTimeText(at);
            if (round < kRowsPerDevice / 2) {
                savedAt.resize(19);
            }
            for (std::uint32_t device = 0; device < kDevices; ++device) {
                sqlite3_bind_int64(insert, 1, 300 + device);
                sqlite3_bind_text(insert, 2, savedAt.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_blob(insert, 3, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(insert);
        run(db, "COMMIT");
        sqlite3_close(db);
    }

    const std::string& path() const { return path_; }

    void dropTimeIndex() const {
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        run(db, "DROP INDEX IF EXISTS history_by_device_time");
        sqlite3_close(db);
    }

private:
    standin::TemporaryDirectory directory_;
    std::string path_;
};

const LargeHistory& largeHistory() {
    static const LargeHistory history;
    return history;
}

// Argument 1: with the index on (data_id, saved_at); 0: without (it runs
// after, and drops the index for good).
void BM_OneDevicesLastHour(benchmark::State& state) {
    const LargeHistory& history = largeHistory();
    if (state.range(0) == 0) {
        history.dropTimeIndex();
    }
    standin::HistoryFilter filter;
    filter.dataIds = {kAskedDevice};
    filter.since = kLastSave - 3600;
    std::size_t rows = 0;
    for (auto _ : state) {
        standin::HistoryReader reader(history.path(), filter);
        rows = reader.rowsAfter(0, 20001).size();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != 3600 / kCycleSeconds + 1) {
        state.SkipWithError(("read " + std::to_string(rows) + " rows, not the last hour's").c_str());
        return;
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["history_rows"] = static_cast<double>(kDevices) * kRowsPerDevice;
}
BENCHMARK(BM_OneDevicesLastHour)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->ArgName("time_index");

}  // namespace
