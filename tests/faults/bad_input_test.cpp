// Bad input end to end: the built runner with configurations and
// dictionary files that are wrong in the ways sites get them wrong. Each
// must end in a clear message that names the device or the file, while the
// other devices run on, and never in a crash.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/faults/eventually.h"
#include "tests/faults/loopback_host.h"
#include "tests/faults/runner_process.h"
#include "tests/faults/simulator.h"
#include "tests/support/scratch_directory.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kGoodId = 600;
constexpr unsigned kBadId = 601;

// Bytes no editor wrote: every value from 0 to 255, NULs and lone CRs
// among them, in a scrambled order.
std::string binaryGarbage(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFFu);
    }
    return bytes;
}

const std::string kHugeText(2 * 1024 * 1024, 'x');
const std::string kThirtyThousandZeros(30000, '0');

struct BadDevice {
    const char* name;
    // The bad device's settings, as JSON text.
    std::string settings;
    // Its dictionary file ./ini/601.ini; none when empty.
    std::string dictionary;
    // What the runner's message about the device must say besides its data
    // id; empty when the input is odd but not wrong, and no message is due.
    std::string complaint;
};

void PrintTo(const BadDevice& device, std::ostream* out) {
    *out << device.name;
}

std::vector<BadDevice> badDevices() {
    return {
        {"array_where_mode_text_belongs", R"({"appSetting": {"b_mode": ["5"]}})", "", "InitSetting failed"},
        {"object_where_threshold_id_belongs",
         R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {"t1": {"ID": {"x": 1}, "SignalName": "s",
             "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}}})",
         "", "InitSetting failed"},
        {"array_where_identity_text_belongs",
         R"({"appSetting": {"b_mode": 3}, "thresholdSetting": {"t1": {"NMAlarmID": [1, 2]}}})", "",
         "InitSetting failed"},
        {"dictionary_with_duplicate_key", R"({"appSetting": {"b_mode": "1"}})",
         "[AI]\nsupply=010101001,Supply\nsupply=010101002,Again\n[ALARM]\n", "601.ini"},
        {"dictionary_without_alarm_section", R"({"appSetting": {"b_mode": "1"}})",
         "[AI]\nsupply=010101001,Supply\n", "ALARM"},
        {"dictionary_without_any_section", R"({"appSetting": {"b_mode": "1"}})", "supply=010101001\n", "AI"},
        {"dictionary_of_binary_garbage", R"({"appSetting": {"b_mode": "1"}})", binaryGarbage(4096),
         "601.ini"},
        {"dictionary_with_huge_line", R"({"appSetting": {"b_mode": "1"}})",
         "[AI]\nsupply=010101001," + kHugeText + "\n[ALARM]\nfan=010301001\n", ""},
        {"settings_with_huge_text", R"({"appSetting": {"b_mode": ")" + kHugeText + R"("}})", "", ""},
    };
}

class BadInputTest : public testing::TestWithParam<BadDevice> {
protected:
    void SetUp() override {
        port = equipment.port();
        ASSERT_NE(port, 0);
        // The plug-in finds dictionary files under ./ini/ of the runner's
        // working directory, which it inherits from this process.
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    }

    std::string deviceEntry(unsigned dataId, const std::string& settings) const {
        return R"({"dataId": )" + std::to_string(dataId) + R"(, "address": ")" + loopbackAddress(port) +
               R"(", "apduTimeoutMs": 1000, "settings": )" + settings + "}";
    }

    // Runs the runner for one round of each device; its exit status.
    int runOneRound(const std::string& configPath) {
        const auto runner = startRunner({"--config", configPath, "--rounds", "1", "--records", records,
                                         "--history", scratch.file("history.db")},
                                        stderrPath, false);
        return runner->waitForExit(60s).value_or(-1);
    }

    bool posted(unsigned dataId) const {
        return fileText(records).find("\"dataId\":" + std::to_string(dataId) + ",") != std::string::npos;
    }

    Simulator equipment{{"--bind", "127.0.0.1:0"}};
    unsigned short port = 0;
    testing_support::ScratchDirectory scratch;
    const std::string records = scratch.file("records.jsonl");
    const std::string stderrPath = scratch.file("stderr.txt");
};

TEST_P(BadInputTest, BadDeviceIsNamedAndTheOtherRunsOn) {
    const BadDevice& bad = GetParam();
    if (!bad.dictionary.empty()) {
        ASSERT_EQ(mkdir("ini", 0755), 0);
        scratch.write("ini/601.ini", bad.dictionary);
    }
    const std::string config =
        scratch.write("site.json", R"({"bind": "127.0.0.1:0", "devices": [)" +
                                       deviceEntry(kGoodId, R"({"appSetting": {"b_mode": "0"}})") + ", " +
                                       deviceEntry(kBadId, bad.settings) + "]}");

    EXPECT_EQ(runOneRound(config), 0);
    const std::string errors = fileText(stderrPath);
    EXPECT_TRUE(posted(kGoodId)) << errors;
    EXPECT_EQ(errors.find("data id 600"), std::string::npos) << errors;
    if (bad.complaint.empty()) {
        EXPECT_EQ(errors, "");
    } else {
        EXPECT_NE(errors.find("zevo-host: data id 601: "), std::string::npos) << errors;
        EXPECT_NE(errors.find(bad.complaint), std::string::npos) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(SitesGetItWrong, BadInputTest, testing::ValuesIn(badDevices()),
                         [](const testing::TestParamInfo<BadDevice>& info) { return info.param.name; });

TEST_F(BadInputTest, BadConfigIsRefusedWithOneMessageNamingTheFile) {
    const std::string good = deviceEntry(kGoodId, R"({"appSetting": {"b_mode": "0"}})");
    const std::vector<std::string> configs = {
        scratch.write("garbage.json", binaryGarbage(4096)),
        scratch.write("huge-line.json", "{\"devices\": [" + kHugeText + "]}"),
        scratch.write("address-array.json",
                      R"({"devices": [)" + good + R"(, {"dataId": 601, "address": ["127.0.0.1"]}]})"),
        scratch.write("address-huge.json", R"({"devices": [)" + good + R"(, {"dataId": 601, "address": ")" +
                                               kHugeText + R"("}]})"),
        scratch.write("long-number-data-id.json",
                      R"({"devices": [{"dataId": 1)" + kThirtyThousandZeros + "e9}]}"),
        scratch.write("long-number-level-map.json", R"({"devices": [)" + good +
                                                        R"(, {"dataId": 601, "levelMap": {"a": 1)" +
                                                        kThirtyThousandZeros + "}}]}"),
        scratch.write("nested-100000-levels.json",
                      R"({"devices": [)" + std::string(100000, '[') + std::string(100000, ']') + "]}"),
        scratch.write("nul-then-garbage.json", std::string(R"({"devices": []})") + '\0' + "garbage"),
        scratch.write("comment-in-object.json", R"({"devices": [)" + good + R"(] /* site A */})"),
        scratch.write("nul-in-address.json", R"({"devices": [{"dataId": 601, "address": "127.0.0.1\u0000:)" +
                                                 std::to_string(port) + R"("}]})"),
    };
    for (const std::string& config : configs) {
        SCOPED_TRACE(config);
        EXPECT_EQ(runOneRound(config), 2);
        const std::string errors = fileText(stderrPath);
        EXPECT_TRUE(std::regex_search(errors, std::regex("^zevo-host: " + config + ":[0-9]+:[0-9]+: ")))
            << errors.substr(0, 300);
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "one message, not a flood";
        EXPECT_LT(errors.size(), 1000u) << "the message repeats the input";
    }
}

// Dictionary files that are no files: a FIFO blocked the host's thread in
// open(), and neither --seconds nor SIGTERM ended the host; a device would
// be read without end. Each is refused with InitSetting's error, the other
// device polls, and the host stops on SIGTERM.
TEST_F(BadInputTest, ADictionaryThatIsNoFileIsRefusedAndTheHostStillStops) {
    const struct {
        const char* name;
        std::function<bool(const char*)> make;
    } dictionaries[] = {
        {"fifo", [](const char* path) { return mkfifo(path, 0644) == 0; }},
        {"character_device",
         [](const char* path) {
             // Root makes one; anyone else reaches /dev/null's by a link.
             return geteuid() == 0 ? mknod(path, S_IFCHR | 0644, makedev(1, 3)) == 0
                                   : symlink("/dev/null", path) == 0;
         }},
        {"symbolic_link_to_dev_zero", [](const char* path) { return symlink("/dev/zero", path) == 0; }},
    };
    ASSERT_EQ(mkdir("ini", 0755), 0);
    const std::string config =
        scratch.write("site.json", R"({"bind": "127.0.0.1:0", "devices": [)" +
                                       deviceEntry(kGoodId, R"({"appSetting": {"b_mode": "0"}})") + ", " +
                                       deviceEntry(kBadId, R"({"appSetting": {"b_mode": "1"}})") + "]}");
    for (const auto& dictionary : dictionaries) {
        SCOPED_TRACE(dictionary.name);
        unlink("ini/601.ini");
        // A run appends to its records file: each case starts without one.
        unlink(records.c_str());
        ASSERT_TRUE(dictionary.make("ini/601.ini")) << std::strerror(errno);
        const auto runner =
            startRunner({"--config", config, "--records", records, "--history", scratch.file("history.db")},
                        stderrPath, false);
        const auto refused = [this] {
            return fileText(stderrPath).find("zevo-host: data id 601: InitSetting failed: ./ini/601.ini: ") !=
                   std::string::npos;
        };
        EXPECT_TRUE(eventually(refused, 30s)) << fileText(stderrPath);
        // Both poll: the refused one with the settings read before the error.
        EXPECT_TRUE(eventually([this] { return posted(kGoodId) && posted(kBadId); }, 30s))
            << fileText(stderrPath);
        runner->sendSignal(SIGTERM);
        EXPECT_EQ(runner->waitForExit(30s), 0) << fileText(stderrPath);
    }
}

TEST_F(BadInputTest, ADirectoryAsTheConfigIsAReadError) {
    EXPECT_EQ(runOneRound(scratch.path()), 2);
    EXPECT_EQ(fileText(stderrPath), "zevo-host: " + scratch.path() + ": cannot read: Is a directory\n");
}

}  // namespace
}  // namespace faults
