/*
 * Sets up the temporary directory a benchmarked host works in. Construction creates it with the
 * dictionary inside, writeConfig adds the configuration on request, and destruction removes the
 * whole tree, so the object must outlive the host's use of it. Entries from modeOneDevice go into
 * the array given to writeConfig.
 */
#include "bench/driver/host_scratch.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "bench/driver/figures.h"

namespace bench {

namespace {

constexpr std::size_t kDictionarySignals = 20;

std::filesystem::path makeScratchDirectory() {
    // mkdtemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "zevo-bench-host-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory");
    }
    return pattern;
}

void writeDictionary(const std::filesystem::path& directory) {
    std::filesystem::create_directory(directory / "ini");
    std::ofstream file(directory / "ini" / "vatu_korm1.ini");
    file << "[AI]\n";
    for (std::size_t k = 0; k < kDictionarySignals; ++k) {
        // Starting at 1000 keeps the IDs nine characters long: k = 7 gives 010101007.
        file << "signal_" << k << "=01010" << (1000 + k) << ",Signal " << k << "\n";
    }
    file << "\n[ALARM]\nfan_fault=010301001,Fan fault\n";
}

}  // namespace

HostScratch::HostScratch() : path_(makeScratchDirectory()) {
    writeDictionary(path_);
}

HostScratch::~HostScratch() {
    // The error_code overload reports failure without throwing, which in a destructor would end
    // the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string HostScratch::writeConfig(const Json::Value& devices) const {
    Json::Value config(Json::objectValue);
    config["bind"] = "127.0.0.1:0";
    config["devices"] = devices;
    const std::string path = file("host.json");
    writeJsonFile(path, config);
    return path;
}

Json::Value modeOneDevice(std::uint32_t dataId, const standin::Ipv4Endpoint& address, int apduTimeoutMs) {
    Json::Value entry(Json::objectValue);
    entry["dataId"] = dataId;
    entry["address"] = standin::toString(address);
    entry["apduTimeoutMs"] = apduTimeoutMs;
    entry["settings"]["appSetting"]["b_mode"] = "1";
    return entry;
}

}  // namespace bench
