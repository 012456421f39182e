// A stand-in host in the test's own process that reaches its equipment the
// way the runner does: the host's BACnet/IP client with its port bound to
// loopback, every call of its devices recorded in order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/ZevoSocketDevice.h"
#include "standin/bacnet/client/bacnet_ip_client.h"
#include "standin/bacnet/client/udp_transport.h"
#include "standin/host/zevo_controller.h"
#include "tests/support/recording_observer.h"

namespace faults {

constexpr std::uint32_t kLoopback = 0x7F000001;

// "127.0.0.1:PORT".
std::string loopbackAddress(unsigned short port);

struct LoopbackHost {
    // `observer` hears every call, the BACnet client's included.
    explicit LoopbackHost(std::shared_ptr<testing_support::RecordingObserver> observer =
                              std::make_shared<testing_support::RecordingObserver>(true))
        : observer(std::move(observer)) {}

    std::shared_ptr<testing_support::RecordingObserver> observer;
    std::shared_ptr<standin::UdpTransport> transport =
        std::make_shared<standin::UdpTransport>(standin::Ipv4Endpoint{kLoopback, 0});
    std::shared_ptr<standin::BacnetIpClient> client = std::make_shared<standin::BacnetIpClient>(transport);
    std::shared_ptr<ZevoController> controller = std::make_shared<ZevoController>(observer, client);
    // The devices' "apduRetries" where set, else the host's default.
    std::optional<unsigned> apduRetries;

    // A device from the plug-in's provider, initialised as the host does
    // with its equipment at `address`. It polls once it has its settings
    // (startPolling), in mode 0 so that no dictionary file is looked for.
    std::unique_ptr<ZevoSocketDevice> createDevice(std::uint32_t dataId, const std::string& address,
                                                   unsigned apduTimeoutMs, bool startPolling = true);
};

}  // namespace faults
