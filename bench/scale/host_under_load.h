// One zevo-host with N devices in mode 1, each polling one of enough
// bacnet-sim processes that no simulator serves more devices than one peer's
// invoke IDs can keep apart. Everything lives in a scratch directory that
// goes with this object: the host's configuration, its dictionary file, its
// history and the records file it appends to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/driver/host_scratch.h"
#include "bench/driver/sim_process.h"
#include "bench/driver/spawned_process.h"
#include "bench/scale/round_arrivals.h"

namespace bench {

struct HostPrograms {
    std::string hostPath;
    std::string simPath;
};

class HostUnderLoad {
public:
    // With `liveView`, the host serves its live view on a free loopback
    // port.
    HostUnderLoad(const HostPrograms& programs, std::size_t devices, bool liveView = false);
    ~HostUnderLoad();

    std::size_t devices() const { return dataIds_.size(); }
    const std::vector<std::uint32_t>& dataIds() const { return dataIds_; }
    const std::vector<std::unique_ptr<SimProcess>>& sims() const { return sims_; }
    const SpawnedProcess& host() const { return *host_; }
    const RoundArrivals& arrivals() const { return *arrivals_; }

    // A file of the run's scratch directory, gone with this object.
    std::string scratchFile(const std::string& name) const { return scratch_.file(name); }

    // The port of the host's live view, once it has said where it is.
    std::uint16_t liveViewPort() const;

    // Stops the host; the number of lines it wrote on its standard error,
    // which goes to a file so that a host stopping ten thousand devices
    // does not flood the driver's output.
    std::size_t stopAndCountMessages();

private:
    void writeConfig() const;
    std::string messagesPath() const;

    HostScratch scratch_;
    std::vector<std::uint32_t> dataIds_;
    std::vector<std::unique_ptr<SimProcess>> sims_;
    std::unique_ptr<RoundArrivals> arrivals_;
    std::unique_ptr<SpawnedProcess> host_;
};

// Devices one simulator serves: below the 256 invoke IDs a peer has, with
// room for the IDs of answers that are still on their way.
constexpr std::size_t kDevicesPerSim = 200;

}  // namespace bench
