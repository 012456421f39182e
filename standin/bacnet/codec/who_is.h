// Who-Is (clause 16.10): a client asks the devices, all of them or those
// whose instance lies in a range, to announce themselves with I-Am.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"

namespace bacnet {

struct DeviceInstanceRange {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

struct WhoIsRequest {
    // Absent: every device is asked.
    std::optional<DeviceInstanceRange> range;
};

// True when the device `deviceInstance` is to answer `request`.
bool isAskedBy(const WhoIsRequest& request, std::uint32_t deviceInstance);

// Service data only. A Who-Is without range has none, so encodeWhoIs
// writes nothing for it; encodeWhoIsApdu tells that apart from a range that
// does not fit or is out of range (0 there is always a failure).
std::size_t encodeWhoIs(MutableBytes out, const WhoIsRequest& request);
Decoded<WhoIsRequest> decodeWhoIs(ConstBytes serviceData);

// A whole Unconfirmed-Request APDU carrying Who-Is.
std::size_t encodeWhoIsApdu(MutableBytes out, const WhoIsRequest& request);

}  // namespace bacnet
