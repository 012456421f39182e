// A host whose address space runs out before every device's thread has
// started, as a 32-bit host's does with large thread stacks: the devices
// without a thread are named as not created, the others poll, and the run
// says in its exit status that not all of them ran.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/faults/loopback_host.h"
#include "tests/faults/runner_process.h"
#include "tests/faults/simulator.h"
#include "tests/support/scratch_directory.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kDevices = 30;
// 30 threads of 256 MiB need 7.5 GiB of address space; the host is given
// 4 GiB, room for itself and a few of them.
constexpr unsigned kStackKiB = 256 * 1024;
constexpr unsigned long long kAddressSpaceBytes = 4ull << 30;

TEST(ThreadStartFailure, DevicesWithoutThreadAreNotCreatedAndTheOthersPoll) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit this test could set";
#endif
    Simulator equipment({"--bind", "127.0.0.1:0"});
    ASSERT_NE(equipment.port(), 0);
    testing_support::ScratchDirectory scratch;
    std::string config = R"({"bind": "127.0.0.1:0", "devices": [)";
    for (unsigned dataId = 1; dataId <= kDevices; ++dataId) {
        config += std::string(dataId > 1 ? "," : "") + R"({"dataId": )" + std::to_string(dataId) +
                  R"(, "address": ")" + loopbackAddress(equipment.port()) + R"("})";
    }
    config += "]}";
    const std::string records = scratch.file("records.jsonl");
    const std::string stderrPath = scratch.file("stderr.txt");
    const auto runner = startRunner(
        {"--config", scratch.write("site.json", config), "--rounds", "1", "--seconds", "60", "--records",
         records, "--history", scratch.file("history.db"), "--thread-stack-kib", std::to_string(kStackKiB)},
        stderrPath, false, {"/usr/bin/prlimit", "--as=" + std::to_string(kAddressSpaceBytes), "--"});
    const std::optional<int> status = runner->waitForExit(90s);
    const std::string errors = fileText(stderrPath);
    const std::string posted = fileText(records);
    EXPECT_EQ(status, 1) << errors;

    unsigned notCreated = 0;
    for (unsigned dataId = 1; dataId <= kDevices; ++dataId) {
        SCOPED_TRACE(dataId);
        const std::string device = "data id " + std::to_string(dataId) + ": ";
        const bool reported = errors.find("zevo-host: " + device +
                                          "not created: cannot start its thread: ") != std::string::npos;
        const bool polled = posted.find("\"dataId\":" + std::to_string(dataId) + ",") != std::string::npos;
        EXPECT_NE(reported, polled) << "each device either polls or is reported not created:\n" << errors;
        notCreated += reported ? 1 : 0;
    }
    EXPECT_GT(notCreated, 0u) << errors;
    EXPECT_LT(notCreated, kDevices) << errors;
    EXPECT_NE(errors.find("zevo-host: " + std::to_string(notCreated) + " of " + std::to_string(kDevices) +
                          " devices were not created: the system could not start their threads\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("InitSetting failed"), std::string::npos) << errors;
    // The devices left out do not hold up the rounds the others completed.
    EXPECT_EQ(errors.find("rounds completed"), std::string::npos) << errors;
}

}  // namespace
}  // namespace faults
