// zevo-bench-bare-fleet: the yardstick of a host's CPU at scale. N threads,
// each a minimal blocking UDP socket connected to one of the simulators a
// host of N devices polled, doing the 23 requests of a pass every 5 s, with
// the devices' starts spread over the first cycle as the runner spreads
// them. The fleet's own CPU per pass, over a window after they all run.
//
//   zevo-bench-bare-fleet --peers PORT[,PORT...] --devices N --per-peer K --window S --out FILE
//
// Device k polls the peer k / K on 127.0.0.1.
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/driver/driver_main.h"
#include "bench/driver/figures.h"
#include "bench/wire/bare_udp.h"

namespace {

constexpr std::chrono::seconds kCycle{5};
// A pass's buffers and a blocking call or two: far below a default stack.
constexpr std::size_t kThreadStackBytes = 128 * 1024;

struct Options {
    std::vector<std::uint16_t> peerPorts;
    std::size_t devices = 0;
    std::size_t perPeer = 0;
    int windowSeconds = 0;
    std::string outPath;
};

Options parseOptions(int argc, char** argv) {
    const bench::DriverOptions values(
        argc, argv, {"--peers", "--devices", "--per-peer", "--window", "--out"},
        "zevo-bench-bare-fleet --peers PORT[,PORT...] --devices N --per-peer K --window S --out FILE");
    Options options{values.ports("--peers"), static_cast<std::size_t>(values.positive("--devices")),
                    static_cast<std::size_t>(values.positive("--per-peer")),
                    static_cast<int>(values.positive("--window")), values.text("--out")};
    if ((options.devices + options.perPeer - 1) / options.perPeer > options.peerPorts.size()) {
        throw std::invalid_argument("--peers: fewer than --devices / --per-peer");
    }
    return options;
}

class Fleet {
public:
    Fleet(const Options& options, const bench::PassDatagrams& pass) : pass_(pass) {
        for (std::size_t k = 0; k < options.devices; ++k) {
            devices_.push_back(Device{this, options.peerPorts[k / options.perPeer],
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          kCycle * k / options.devices)});
        }
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kThreadStackBytes);
        threads_.resize(devices_.size());
        for (std::size_t k = 0; k < devices_.size(); ++k) {
            if (pthread_create(&threads_[k], &attributes, &Fleet::runDevice, &devices_[k]) != 0) {
                threads_.resize(k);
                stop();
                throw std::runtime_error("cannot start device thread " + std::to_string(k));
            }
        }
        pthread_attr_destroy(&attributes);
        // The cycle starts once every thread is there: timed from before,
        // the devices whose turn passed while threads were still starting
        // would all poll at once, and again at once every 5 s, more requests
        // in one burst than a simulator's receive buffer holds.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            start_ = std::chrono::steady_clock::now();
        }
        wake_.notify_all();
    }
    ~Fleet() { stop(); }

    std::uint64_t passes() const { return passes_; }
    std::uint64_t failedPasses() const { return failed_; }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (const pthread_t thread : threads_) {
            pthread_join(thread, nullptr);
        }
        threads_.clear();
    }

private:
    struct Device {
        Fleet* fleet;
        std::uint16_t peerPort;
        std::chrono::steady_clock::duration offset;  // of its passes in the cycle
    };

    static void* runDevice(void* argument) {
        Device& device = *static_cast<Device*>(argument);
        device.fleet->poll(device);
        return nullptr;
    }

    // A pass, then the rest of the 5 s until the next, as a device does.
    void poll(Device& device) {
        std::unique_ptr<bench::BlockingUdpSocket> opened;
        try {
            opened = std::make_unique<bench::BlockingUdpSocket>(device.peerPort);
        } catch (const std::exception&) {
            // A device without its socket polls nothing: its passes count as
            // failed, which the figures show.
            failed_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        bench::BlockingUdpSocket& socket = *opened;
        std::optional<std::chrono::steady_clock::time_point> start = cycleStart();
        if (!start) {
            return;
        }
        for (auto nextPass = *start + device.offset; sleepUntil(nextPass); nextPass += kCycle) {
            const bool done = bench::timeBarePass(socket, pass_).has_value();
            (done ? passes_ : failed_).fetch_add(1, std::memory_order_relaxed);
        }
    }

    // Once every device's thread runs; nothing when the fleet stops first.
    std::optional<std::chrono::steady_clock::time_point> cycleStart() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return start_ || stopping_; });
        return stopping_ ? std::nullopt : start_;
    }

    // False once the fleet is stopping.
    bool sleepUntil(std::chrono::steady_clock::time_point when) {
        std::unique_lock<std::mutex> lock(mutex_);
        return !wake_.wait_until(lock, when, [this] { return stopping_; });
    }

    const bench::PassDatagrams& pass_;
    std::vector<Device> devices_;
    std::vector<pthread_t> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;                                       // guarded by mutex_
    std::optional<std::chrono::steady_clock::time_point> start_;  // guarded by mutex_
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<std::uint64_t> failed_{0};
};

// A socket per device: as many descriptors as the system lets this process
// have.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int run(const Options& options) {
    raiseDescriptorLimit();
    const bench::PassDatagrams pass = bench::passDatagrams();
    Fleet fleet(options, pass);
    // One whole cycle first, so that every device has started.
    std::this_thread::sleep_for(kCycle + std::chrono::seconds(1));
    const double cpuBefore = bench::ownCpuSeconds();
    const std::uint64_t passesBefore = fleet.passes();
    const std::uint64_t failedBefore = fleet.failedPasses();
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(options.windowSeconds));
    const double cpu = bench::ownCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const std::uint64_t passes = fleet.passes() - passesBefore;
    const std::uint64_t failed = fleet.failedPasses() - failedBefore;
    fleet.stop();

    Json::Value figures(Json::objectValue);
    figures["devices"] = static_cast<Json::UInt64>(options.devices);
    figures["window_s"] = wall;
    figures["passes"] = static_cast<Json::UInt64>(passes);
    figures["failed_passes"] = static_cast<Json::UInt64>(failed);
    figures["cpu_cores"] = cpu / wall;
    // Over every pass begun, failed ones too: a simulator that loses a
    // request (its receive buffer full in a burst) costs the fleet a pass
    // that did part of its work, and counting only the whole ones would make
    // the yardstick dearer than the fleet is.
    figures["cpu_us_per_pass"] =
        passes + failed == 0 ? 0.0 : cpu * 1e6 / static_cast<double>(passes + failed);
    bench::writeJsonFile(options.outPath, figures);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runDriver("zevo-bench-bare-fleet", [&] { return run(parseOptions(argc, argv)); });
}
