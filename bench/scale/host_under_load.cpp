#include "bench/scale/host_under_load.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "bench/driver/figures.h"
#include "bench/scale/live_scraper.h"

namespace bench {

namespace {

constexpr std::size_t kDictionarySignals = 20;
constexpr std::uint32_t kFirstDataId = 1000;

std::filesystem::path makeScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zevo-bench-scale-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory");
    }
    return pattern;
}

// The dictionary every device finds under its model's name.
void writeDictionary(const std::filesystem::path& directory) {
    std::filesystem::create_directory(directory / "ini");
    std::ofstream file(directory / "ini" / "vatu_korm1.ini");
    file << "[AI]\n";
    for (std::size_t k = 0; k < kDictionarySignals; ++k) {
        file << "signal_" << k << "=01010" << (1000 + k) << ",Signal " << k << "\n";
    }
    file << "\n[ALARM]\nfan_fault=010301001,Fan fault\n";
}

}  // namespace

HostUnderLoad::HostUnderLoad(const HostPrograms& programs, std::size_t devices, bool liveView)
    : scratch_(makeScratchDirectory()) {
    for (std::size_t k = 0; k < devices; ++k) {
        dataIds_.push_back(static_cast<std::uint32_t>(kFirstDataId + k));
    }
    writeDictionary(scratch_);
    const std::size_t simCount = (devices + kDevicesPerSim - 1) / kDevicesPerSim;
    for (std::size_t k = 0; k < simCount; ++k) {
        sims_.push_back(std::make_unique<SimProcess>(programs.simPath));
    }
    writeConfig();
    arrivals_ = std::make_unique<RoundArrivals>((scratch_ / "records.fifo").string());
    // The host starts in the scratch directory, so its own path must not be
    // relative to the driver's.
    std::vector<std::string> argv{std::filesystem::absolute(programs.hostPath).string(),
                                  "--config",
                                  (scratch_ / "host.json").string(),
                                  "--records",
                                  arrivals_->path(),
                                  "--history",
                                  (scratch_ / "history.db").string()};
    if (liveView) {
        argv.insert(argv.end(), {"--http", "127.0.0.1:0"});
    }
    host_ = std::make_unique<SpawnedProcess>(
        argv, SpawnedProcess::Outputs{"/dev/null", messagesPath(), scratch_.string()});
}

HostUnderLoad::~HostUnderLoad() {
    host_->stop(std::chrono::seconds(30));
    host_.reset();
    arrivals_.reset();
    sims_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
}

std::uint16_t HostUnderLoad::liveViewPort() const {
    return announcedLiveViewPort(messagesPath(), std::chrono::seconds(10));
}

std::string HostUnderLoad::messagesPath() const {
    return (scratch_ / "host-messages.txt").string();
}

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
    Json::Value config(Json::objectValue);
    config["bind"] = "127.0.0.1:0";
    Json::Value& entries = config["devices"];
    for (std::size_t k = 0; k < dataIds_.size(); ++k) {
        Json::Value& entry = entries.append(Json::Value(Json::objectValue));
        entry["dataId"] = dataIds_[k];
        entry["address"] = standin::toString(sims_[k / kDevicesPerSim]->endpoint());
        entry["apduTimeoutMs"] = 3000;
        entry["settings"]["appSetting"]["b_mode"] = "1";
    }
    writeJsonFile((scratch_ / "host.json").string(), config);
}

}  // namespace bench
