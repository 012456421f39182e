/*
 * The constructor builds the run in the order its parts depend on each other: data IDs,
 * simulators, the configuration that names the simulators' endpoints, and last the host that reads
 * it. The host's messages go to a scratch file, from which both the live view's port and the line
 * count are read later.
 */
#include "bench/scale/host_under_load.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "bench/driver/figures.h"
#include "bench/scale/live_scraper.h"

namespace bench {

namespace {

constexpr std::uint32_t kFirstDataId = 1000;

}  // namespace

HostUnderLoad::HostUnderLoad(const HostPrograms& programs, std::size_t devices, bool liveView) {
    for (std::size_t k = 0; k < devices; ++k) {
        dataIds_.push_back(static_cast<std::uint32_t>(kFirstDataId + k));
    }
    // Rounded up, so that k / kDevicesPerSim in writeConfig stays inside sims_: 450 devices need 3
    // simulators, and the last device, 449, falls to index 2.
    const std::size_t simCount = (devices + kDevicesPerSim - 1) / kDevicesPerSim;
    for (std::size_t k = 0; k < simCount; ++k) {
        sims_.push_back(std::make_unique<SimProcess>(programs.simPath));
    }
    writeConfig();
    arrivals_ = std::make_unique<RoundArrivals>(scratch_.file("records.jsonl"));
    // The host starts in the scratch directory, so its own path must not be
    // relative to the driver's.
    std::vector<std::string> argv{std::filesystem::absolute(programs.hostPath).string(),
                                  "--config",
                                  scratch_.file("host.json"),
                                  "--records",
                                  arrivals_->path(),
                                  "--history",
                                  scratch_.file("history.db")};
    if (liveView) {
        // Port 0 lets the system pick a free port, which liveViewPort() then reads from the host's
        // messages.
        argv.insert(argv.end(), {"--http", "127.0.0.1:0"});
    }
    host_ = std::make_unique<SpawnedProcess>(
        argv, SpawnedProcess::Outputs{"/dev/null", messagesPath(), scratch_.path().string()});
}

// The host goes first, while the simulators it polls still run. The scratch directory is declared
// before the other members and so is destroyed after them, when the processes using its files are
// gone.
HostUnderLoad::~HostUnderLoad() {
    host_->stop(std::chrono::seconds(30));
    host_.reset();
    arrivals_.reset();
    sims_.clear();
}

std::uint16_t HostUnderLoad::liveViewPort() const {
    return announcedLiveViewPort(messagesPath(), std::chrono::seconds(10));
}

std::string HostUnderLoad::messagesPath() const {
    return scratch_.file("host-messages.txt");
}

// Counts only after the stop, so that lines written while the host shuts down are included.
std::size_t HostUnderLoad::stopAndCountMessages() {
    host_->stop(std::chrono::seconds(30));
    std::ifstream messages(messagesPath());
    std::size_t lines = 0;
    for (std::string line; std::getline(messages, line);) {
        ++lines;
    }
    return lines;
}

void HostUnderLoad::writeConfig() const {
    Json::Value devices(Json::arrayValue);
    for (std::size_t k = 0; k < dataIds_.size(); ++k) {
        devices.append(modeOneDevice(dataIds_[k], sims_[k / kDevicesPerSim]->endpoint(), 3000));
    }
    scratch_.writeConfig(devices);
}

}  // namespace bench
