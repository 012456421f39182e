// The stand-in host's own object: what a device reaches through the
// controller it was initialised with, the observer of its service calls and
// the BACnet/IP client shared by all devices.
#pragma once

#include <memory>

#include "standin/host/bacnet_session.h"
#include "standin/host/host_observer.h"

class ZevoController {
public:
    ZevoController(std::shared_ptr<standin::HostObserver> observer,
                   std::shared_ptr<standin::BacnetClient> bacnet);

    standin::HostObserver* observer() const { return observer_.get(); }
    standin::BacnetClient* bacnet() const { return bacnet_.get(); }

private:
    std::shared_ptr<standin::HostObserver> observer_;
    std::shared_ptr<standin::BacnetClient> bacnet_;
};
