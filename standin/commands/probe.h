// zevo-host probe: one pass over the equipment's 23 points through the
// host's own BACnet/IP client, without the plug-in, then the Device
// object's names. What an engineer runs first when a device misbehaves: a
// line per point with its value or why it has none.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "standin/bacnet/client/bacnet_ip_client.h"
#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/bacnet/client/read_failure.h"
#include "standin/bacnet/codec/application_value.h"

namespace standin {

struct ProbeOptions {
    Ipv4Endpoint equipment;
    Ipv4Endpoint bind{0, 0};
    std::chrono::milliseconds timeout{3000};
    bool json = false;
};

// A point not asked for: the equipment answered nothing, not even the
// check after a point's time-out, so its wait would be one more time-out.
struct NotRead {};

// One read of the probe: a property of an object, and its value or why
// there is none.
struct ProbeReading {
    bacnet::ObjectId object;
    BACNET_PROPERTY_ID property = PROP_PRESENT_VALUE;
    std::variant<bacnet::ApplicationValue, ReadFailure, NotRead> outcome;
};

// The 23 points in the order a vatu_korm1 device polls them: the binary
// inputs, then the analog inputs.
std::vector<bacnet::ObjectId> probedPoints();

// One ReadProperty through `session`; never throws.
ProbeReading readOnce(BacnetIpSession& session, bacnet::ObjectId object, BACNET_PROPERTY_ID property);

// A point's line: "binary-input 3000253 active", "analog-input 3000244
// 21.5", "binary-input 3000258 time-out after 3000 ms", "binary-input
// 3000259 not read: no answer"; a name's line: "object-name bacnet-sim".
std::string probeText(const ProbeReading& reading);
// The same as one JSON object: {"object":"binary-input","instance":3000253,
// "value":"active"}, {"object":"analog-input","instance":3000244,
// "value":21.5}, {"object":...,"instance":...,"cause":"time-out after 3000
// ms"}, {"property":"object-name","value":"bacnet-sim"}.
std::string probeJson(const ProbeReading& reading);

// Reads the points and the names, writing each line to `out` as it comes.
// A point that times out is followed by a check of whether the equipment
// answers at all (its Device object's name, waited for at most a second):
// when it does not, the points left are not asked for and print "not
// read: no answer", so a dead address costs one point's wait and that
// second, not 23 time-outs. 0 when all 23 points answered, 1 otherwise;
// the names do not count, and a name the equipment does not answer has no
// line. Throws std::runtime_error when the host's socket cannot be bound.
int runProbe(const ProbeOptions& options, std::ostream& out);

}  // namespace standin
