// The stand-in host's own object: what a device reaches through the
// controller it was initialised with, the host's services and the BACnet/IP
// client shared by all devices.
#pragma once

#include <memory>

#include "standin/host/bacnet_session.h"
#include "standin/host/host_services.h"

class ZevoController {
public:
    ZevoController(std::shared_ptr<standin::HostServices> services,
                   std::shared_ptr<standin::BacnetClient> bacnet);

    standin::HostServices* services() const { return services_.get(); }
    standin::BacnetClient* bacnet() const { return bacnet_.get(); }

private:
    std::shared_ptr<standin::HostServices> services_;
    std::shared_ptr<standin::BacnetClient> bacnet_;
};
