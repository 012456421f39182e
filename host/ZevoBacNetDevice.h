// The host's base for BACnet/IP devices: one confirmed ReadProperty at a
// time to the equipment at `peerAddress_`, through the host's client.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/thread/mutex.hpp>

#include "host/BACnetEnums.h"
#include "host/ZevoSocketDevice.h"
#include "host/host_api.h"

class ZEVO_HOST_API ZevoBacNetDevice : public ZevoSocketDevice {
public:
    ZevoBacNetDevice();
    ~ZevoBacNetDevice() override;

    bool Init(std::weak_ptr<ZevoController> controller, unsigned int dataId,
              const Json::Value& config) override;

    // Sends one ReadProperty request; non-zero when it went out. An array
    // index of BACNET_ARRAY_ALL sends no array index.
    int Send_Read_Property_Request_Address(BACnetObjectType objectType, unsigned int instance,
                                           BACNET_PROPERTY_ID property, unsigned int arrayIndex);

    // Waits for the answer to the request just sent; non-zero when one
    // arrived and its value is in `lastValue_`.
    int Receive();

protected:
    boost::mutex requestMutex_;
    // The last answer's present value as its raw 32 bits: an Enumerated or
    // Unsigned as the integer, a REAL as its IEEE 754 bit pattern.
    std::uint32_t lastValue_;
};
