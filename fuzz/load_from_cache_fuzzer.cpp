// A restore from the host's cache with whatever bytes a cache may hold:
// only a record of exactly 46 bytes is taken, and a taken one is posted and
// saved as it came but for the round's own time stamp.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/vatu_korm1.h"
#include "fuzz/fuzz_check.h"
#include "host/get_ttime.h"
#include "standin/host/zevo_controller.h"
#include "standin/host/zevo_host_access.h"
#include "tests/support/recording_observer.h"

namespace {

constexpr std::size_t kRecordSize = sizeof(vatu_korm1_Data_t);
constexpr std::size_t kTimeOffset = offsetof(vatu_korm1_Data_t, time);

// One device for the whole run, as a host restores into a device it keeps.
// It is never given settings: a restore does not depend on polling, and an
// idle sampling thread would only add noise.
struct RestoringHost {
    std::shared_ptr<testing_support::RecordingObserver> observer =
        std::make_shared<testing_support::RecordingObserver>();
    std::shared_ptr<ZevoController> controller = std::make_shared<ZevoController>(observer, nullptr);
    vatu_korm1 device;

    RestoringHost() { device.Init(controller, 300, Json::Value(Json::objectValue)); }
};

void checkTakenRecord(const RestoringHost& host, const std::uint8_t* data) {
    const auto calls = host.observer->calls();
    fuzzing::require(
        host.observer->services() ==
            std::vector<std::string>{"SendSP", "Reset", "DoBatchCheckThreshold", "SaveDeviceHistory"},
        "a restored record runs one round");
    const std::vector<std::uint8_t>& posted = calls[0].bytes;
    fuzzing::require(posted.size() == kRecordSize, "the posted record is 46 bytes");
    fuzzing::require(std::memcmp(posted.data(), data, kTimeOffset) == 0,
                     "the posted record is the restored one up to its time");
    const ttime_t stamp = get_ttime(ZevoHostAccess::roundTime(host.device));
    fuzzing::require(std::memcmp(posted.data() + kTimeOffset, stamp.data(), stamp.size()) == 0,
                     "the posted record carries the round's time");
    fuzzing::require(calls[3].bytes == posted, "history saves the record that was posted");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // "rvSize is 0" for every taken record would drown libFuzzer's own
    // output, which goes to standard error.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RestoringHost& host = *new RestoringHost;
    host.observer->clear();

    // A copy of exactly `size` bytes, so a read past the end is caught.
    const std::vector<std::uint8_t> buffer(data, data + size);
    const bool taken = host.device.LoadFromCache(buffer.data(), static_cast<int>(buffer.size()));

    fuzzing::require(taken == (size == kRecordSize), "exactly the 46-byte records are taken");
    if (taken) {
        checkTakenRecord(host, buffer.data());
    } else {
        fuzzing::require(host.observer->calls().empty(), "a refused record calls no host service");
    }
    return 0;
}
