// The scratch working directory of a zevo-host a driver starts: the
// dictionary every device of mode 1 finds under its model's name, the
// host's configuration, and whatever else the run leaves there, all removed
// with this object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <json/value.h>

#include "standin/bacnet/client/ipv4_endpoint.h"

namespace bench {

class HostScratch {
public:
    HostScratch();
    ~HostScratch();

    HostScratch(const HostScratch&) = delete;
    HostScratch& operator=(const HostScratch&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes host.json with the host's port on a free loopback port and
    // `devices` (an array of entries); its path.
    std::string writeConfig(const Json::Value& devices) const;

private:
    std::filesystem::path path_;
};

// One device of mode 1 polling `address`.
Json::Value modeOneDevice(std::uint32_t dataId, const standin::Ipv4Endpoint& address, int apduTimeoutMs);

}  // namespace bench
