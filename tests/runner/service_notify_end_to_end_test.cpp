// The built zevo-host under a service manager of the test's own: the
// datagram socket NOTIFY_SOCKET names, at a path or in the abstract
// namespace. READY=1 comes once every device of the config is created and
// each device by instance had its discovery wait; STOPPING=1 once the stop
// signal arrives; each only once, and no READY=1 after a stop that came
// during the start. A reload (SIGHUP) is RELOADING=1, then READY=1 again.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "standin/os/child_process.h"
#include "tests/support/host_config_text.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;
using standin::ChildOutputs;
using standin::ChildProcess;
using testing_support::fileLines;

constexpr unsigned kSimulatorInstance = 389001;
// No equipment answers for it.
constexpr unsigned kMissingInstance = 7777;

// The service manager's end: each message a list of assignments.
class NotifySocket {
public:
    // `name` is a path, or with a leading '@' a name in the abstract
    // namespace, as NOTIFY_SOCKET gives either.
    explicit NotifySocket(std::string name) : name_(std::move(name)) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name_.data(), name_.size());
        if (name_[0] == '@') {
            address.sun_path[0] = '\0';
        }
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name_.size() +
                                                   (name_[0] == '@' ? 0 : 1));
        bound_ = fd_ >= 0 && name_.size() < sizeof address.sun_path &&
                 bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    ~NotifySocket() { close(fd_); }

    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool bound() const { return bound_; }
    const std::string& name() const { return name_; }

    // The next message's lines; nothing when none comes within `timeout`.
    std::optional<std::vector<std::string>> receive(std::chrono::milliseconds timeout) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(timeout.count())) != 1) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t size = recv(fd_, buffer, sizeof buffer, 0);
        if (size < 0) {
            return std::nullopt;
        }
        std::vector<std::string> lines;
        std::istringstream text(std::string(buffer, static_cast<std::size_t>(size)));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::string name_;
    int fd_ = -1;
    bool bound_ = false;
};

bool holds(const std::vector<std::string>& message, const std::string& line) {
    return std::find(message.begin(), message.end(), line) != message.end();
}

std::string statusOf(const std::vector<std::string>& message) {
    for (const std::string& line : message) {
        if (line.rfind("STATUS=", 0) == 0) {
            return line.substr(7);
        }
    }
    return "";
}

struct SocketAndSignal {
    const char* kind;
    int signal;
};

// The test's name tells the case; ctest's listing shows it.
void PrintTo(const SocketAndSignal& value, std::ostream* out) {
    *out << value.kind << " socket, signal " << value.signal;
}

class ServiceNotifyTest : public testing::TestWithParam<SocketAndSignal> {
protected:
    void SetUp() override {
        const std::string kind = GetParam().kind;
        // The scratch directory's path is this test's own, as a name too.
        notify =
            std::make_unique<NotifySocket>(kind == "path" ? scratch.file("notify") : "@" + scratch.path());
        ASSERT_TRUE(notify->bound()) << notify->name() << ": " << std::strerror(errno);
    }

    // The simulator on a free loopback port; its address.
    std::string startSimulator() {
        ChildOutputs outputs;
        outputs.pipeStdout = true;
        simulator = std::make_unique<ChildProcess>(
            std::vector<std::string>{BACNET_SIM_PATH, "--bind", "127.0.0.1:0", "--device-instance",
                                     std::to_string(kSimulatorInstance)},
            outputs);
        const std::optional<std::string> line = simulator->readLine(10s);
        EXPECT_TRUE(line && line->rfind("listening 127.0.0.1:", 0) == 0) << line.value_or("(nothing)");
        return line ? line->substr(std::string("listening ").size()) : "";
    }

    // Devices by address from 300 on (three unless told); 303 by the
    // simulator's instance, 304 by one nobody answers for.
    std::string config(const std::string& equipment, unsigned discoveryTimeoutMs, unsigned byAddress = 3) {
        Json::Value config = testing_support::fleetConfig(equipment, 300, byAddress, 1000);
        config["whoIs"] = equipment;
        config["discoveryTimeoutMs"] = discoveryTimeoutMs;
        testing_support::addDevice(config, 303, "")["deviceInstance"] = kSimulatorInstance;
        testing_support::addDevice(config, 304, "")["deviceInstance"] = kMissingInstance;
        return scratch.write("site.json", testing_support::configText(config));
    }

    // With --restore and an empty history, the runner tells of each device
    // it created that it has no record to hand back: a line written before
    // the device's polling starts, on the thread that creates it.
    std::unique_ptr<ChildProcess> startHost(const std::string& configPath) {
        ChildOutputs outputs;
        outputs.stdoutPath = "/dev/null";
        outputs.stderrPath = scratch.file("stderr.txt");
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/env", "NOTIFY_SOCKET=" + notify->name(), ZEVO_HOST_PATH,
                                     "--config", configPath, "--history", scratch.file("history.db"),
                                     "--restore"},
            outputs);
    }

    std::string standardError() const {
        std::string text;
        for (const std::string& line : fileLines(scratch.file("stderr.txt"))) {
            text += line + "\n";
        }
        return text;
    }

    // Messages until one holds `line` (that one last) into `messages`;
    // whether it came.
    bool receiveUntil(const std::string& line, std::vector<std::vector<std::string>>& messages) {
        while (const std::optional<std::vector<std::string>> message = notify->receive(60s)) {
            messages.push_back(*message);
            if (holds(*message, line)) {
                return true;
            }
        }
        return false;
    }

    // The same, until the status begins with `status`.
    bool receiveStatus(const std::string& status, std::vector<std::vector<std::string>>& messages) {
        while (const std::optional<std::vector<std::string>> message = notify->receive(60s)) {
            messages.push_back(*message);
            if (statusOf(*message).rfind(status, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // What is left in the socket once the host has exited.
    void receiveTheRest(std::vector<std::vector<std::string>>& messages) {
        while (const std::optional<std::vector<std::string>> message = notify->receive(0ms)) {
            messages.push_back(*message);
        }
    }

    static long countOf(const std::vector<std::vector<std::string>>& messages, const std::string& line) {
        return std::count_if(
            messages.begin(), messages.end(),
            [&line](const std::vector<std::string>& message) { return holds(message, line); });
    }

    testing_support::ScratchDirectory scratch;
    std::unique_ptr<NotifySocket> notify;
    std::unique_ptr<ChildProcess> simulator;
};

TEST_P(ServiceNotifyTest, ReadyOnceEveryDeviceIsCreatedReloadingAtSighupAndStoppingAtTheSignal) {
    const std::string equipment = startSimulator();
    const std::unique_ptr<ChildProcess> host = startHost(config(equipment, 1000));

    std::vector<std::vector<std::string>> messages;
    ASSERT_TRUE(receiveUntil("READY=1", messages)) << standardError();
    const std::string atReady = standardError();
    for (unsigned dataId = 300; dataId <= 303; ++dataId) {
        EXPECT_NE(atReady.find("data id " + std::to_string(dataId) + ": no saved record to restore"),
                  std::string::npos)
            << "READY=1 before device " << dataId << " was created:\n"
            << atReady;
    }
    EXPECT_NE(atReady.find("data id 304: device instance 7777 not found"), std::string::npos)
        << "READY=1 before the discovery wait ended:\n"
        << atReady;
    EXPECT_EQ(statusOf(messages.back()),
              "polling 4 devices; 1 device waiting for their I-Am, asked for every 30 s");

    // Device 302 gone from the file: ready again once it is destroyed.
    config(equipment, 1000, 2);
    host->sendSignal(SIGHUP);
    ASSERT_TRUE(receiveUntil("RELOADING=1", messages)) << standardError();
    ASSERT_TRUE(receiveUntil("READY=1", messages)) << standardError();
    EXPECT_NE(standardError().find("zevo-host: reload: removed data id 302\n"), std::string::npos)
        << "READY=1 before the reload was done:\n"
        << standardError();
    EXPECT_EQ(statusOf(messages.back()),
              "polling 3 devices; 1 device waiting for their I-Am, asked for every 30 s");

    host->sendSignal(GetParam().signal);
    ASSERT_TRUE(receiveUntil("STOPPING=1", messages)) << standardError();
    ASSERT_TRUE(host->waitForExit(60s).has_value());
    receiveTheRest(messages);
    EXPECT_EQ(countOf(messages, "READY=1"), 2);
    EXPECT_EQ(countOf(messages, "RELOADING=1"), 1);
    EXPECT_EQ(countOf(messages, "STOPPING=1"), 1);
}

TEST_P(ServiceNotifyTest, AStopDuringTheDiscoveryWaitIsNeverFollowedByReady) {
    const std::string equipment = startSimulator();
    const std::unique_ptr<ChildProcess> host = startHost(config(equipment, 600000));

    std::vector<std::vector<std::string>> messages;
    ASSERT_TRUE(receiveStatus("waiting", messages)) << standardError();
    EXPECT_EQ(statusOf(messages.back()), "waiting up to 600000 ms for the I-Am of 2 devices");
    // The wait and a minute to create the devices after it.
    EXPECT_EQ(countOf(messages, "EXTEND_TIMEOUT_USEC=660000000"), 1);

    host->sendSignal(GetParam().signal);
    ASSERT_TRUE(receiveUntil("STOPPING=1", messages)) << standardError();
    ASSERT_TRUE(host->waitForExit(60s).has_value());
    receiveTheRest(messages);
    EXPECT_EQ(countOf(messages, "READY=1"), 0) << standardError();
    EXPECT_EQ(countOf(messages, "STOPPING=1"), 1);
}

INSTANTIATE_TEST_SUITE_P(SocketKinds, ServiceNotifyTest,
                         testing::Values(SocketAndSignal{"path", SIGTERM},
                                         SocketAndSignal{"abstract", SIGINT}),
                         [](const testing::TestParamInfo<SocketAndSignal>& info) {
                             return std::string(info.param.kind);
                         });

}  // namespace
