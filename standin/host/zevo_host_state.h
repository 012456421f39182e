// What the stand-in host keeps of each device behind the contract headers'
// opaque handle: the controller it was initialised with, through which its
// service calls reach the host's observer, and its BACnet session.
#pragma once

#include <memory>

#include "standin/host/bacnet_session.h"

class ZevoController;

struct ZevoHostState {
    // The controller outlives the devices it initialised: the host destroys
    // its devices before itself.
    std::weak_ptr<ZevoController> controller;
    // Opened by a BACnet device's Init with an address; none otherwise.
    std::unique_ptr<standin::BacnetSession> bacnet;
};
