// Devices created and destroyed while they talk to real equipment over
// loopback: destruction in the middle of a request, and many devices in a
// row. Nothing may be left behind: no thread, no socket, no memory (the
// ASan build's leak check runs at exit), and the host's client works on.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/faults/eventually.h"
#include "tests/faults/loopback_host.h"
#include "tests/faults/poll_passes.h"
#include "tests/faults/simulator.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* entry = readdir(tasks)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

std::size_t socketsOfThisProcess() {
    std::size_t count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (const dirent* entry = readdir(fds)) {
        char target[64] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind("socket:", 0) == 0) {
            ++count;
        }
    }
    closedir(fds);
    return count;
}

// A thread that has been joined can still be listed in /proc/self/task for
// a moment, while the kernel finishes its exit, and a loaded machine makes
// that moment longer. A count is therefore taken once it has held still for
// a while, and the lowest seen is kept: it can only be too high, by threads
// on their way out, never too low.
template <typename Count>
std::size_t settled(Count count) {
    constexpr int kSamplesHeldStill = 10;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::size_t lowest = count();
    for (int still = 0; still < kSamplesHeldStill && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
        const std::size_t now = count();
        still = now == lowest ? still + 1 : 0;
        lowest = std::min(lowest, now);
    }
    return lowest;
}

bool sentFirstRequest(const testing_support::RecordingObserver& observer, std::uint32_t dataId) {
    for (const standin::HostCall& call : observer.callsOf("Send_Read_Property_Request_Address")) {
        if (call.dataId == dataId) {
            return true;
        }
    }
    return false;
}

// The host's client still serves a new device: one complete pass, its
// record holding its answers.
void expectAFreshDevicePolls(LoopbackHost& host, unsigned short port, std::uint32_t dataId) {
    const std::size_t posted = host.observer->callsOf("SendSP").size();
    auto device = host.createDevice(dataId, loopbackAddress(port), 3000);
    // Some 5 s of 23 delayed answers; the bound only ends a hang.
    EXPECT_TRUE(host.observer->waitFor("SendSP", posted + 1, 60s));
    device.reset();
    const std::vector<PollPass> passes = pollPasses(host.observer->calls(), dataId);
    EXPECT_GE(countPosted(passes), 1u);
    expectRecordsFromCompletePasses(passes);
}

TEST(DeviceLifecycle, DestroyedWhileARequestIsOutstanding) {
    // Every answer comes 200 ms late, so the request is surely still out
    // when the device goes.
    Simulator equipment({"--bind", "127.0.0.1:0", "--delay-ms", "200"});
    const unsigned short port = equipment.port();
    ASSERT_NE(port, 0);
    LoopbackHost host;

    constexpr std::uint32_t kDoomed = 430;
    auto doomed = host.createDevice(kDoomed, loopbackAddress(port), 3000);
    ASSERT_TRUE(eventually([&] { return sentFirstRequest(*host.observer, kDoomed); }, 30s));
    doomed.reset();

    // Its answer arrives after it is gone; it must reach nobody, and the
    // next device on the same peer gets its own answers only.
    expectAFreshDevicePolls(host, port, 431);
    EXPECT_EQ(countPosted(pollPasses(host.observer->calls(), kDoomed)), 0u);
}

TEST(DeviceLifecycle, TwoHundredDevicesLeaveNoThreadOrSocketBehind) {
    Simulator equipment({"--bind", "127.0.0.1:0"});
    const unsigned short port = equipment.port();
    ASSERT_NE(port, 0);
    LoopbackHost host;
    testing::internal::CaptureStdout();
    const char* const kSend = "Send_Read_Property_Request_Address";
    // Created, initialised, polling, and destroyed as soon as its first
    // request is out: while it waits for an answer or reads the next.
    const auto pollBrieflyAndGo = [&](std::uint32_t id) {
        const std::size_t sent = host.observer->callsOf(kSend).size();
        auto device = host.createDevice(id, loopbackAddress(port), 1000);
        EXPECT_TRUE(host.observer->waitFor(kSend, sent + 1, 5s)) << "device " << id << " never polled";
        device.reset();
    };
    // Counted after a first device came and went: threads the process
    // starts once, on its first thread (a sanitizer's, say), are not the
    // devices'.
    pollBrieflyAndGo(999);
    const std::size_t threads = settled(threadsOfThisProcess);
    const std::size_t sockets = settled(socketsOfThisProcess);
    for (std::uint32_t id = 1000; id < 1200; ++id) {
        pollBrieflyAndGo(id);
    }
    testing::internal::GetCapturedStdout();

    // Each of the 200 devices' threads and sockets must go; the last ones
    // may take a moment to leave the lists.
    EXPECT_TRUE(eventually([&] { return threadsOfThisProcess() <= threads; }, 10s))
        << threadsOfThisProcess() << " threads against " << threads << " before the devices";
    EXPECT_TRUE(eventually([&] { return socketsOfThisProcess() <= sockets; }, 10s))
        << socketsOfThisProcess() << " sockets against " << sockets << " before the devices";
    expectAFreshDevicePolls(host, port, 1200);
}

}  // namespace
}  // namespace faults
