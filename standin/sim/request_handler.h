// What the simulated equipment does with one received datagram: decode it,
// consult the fault policy, ask the object model and write the answer. Pure
// apart from the fault policy's random drops, so it is tested without a
// socket; the socket loop sends the answer back to where the request came
// from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/npdu.h"
#include "standin/bacnet/codec/read_property.h"
#include "standin/bacnet/codec/read_property_multiple.h"
#include "standin/bacnet/codec/reject.h"
#include "standin/bacnet/codec/write_property.h"
#include "standin/sim/equipment_model.h"
#include "standin/sim/fault_policy.h"

namespace sim {

// The largest datagram BACnet/IP carries (clause J.2): a 1476-octet APDU
// behind its BVLC and NPDU headers.
constexpr std::size_t kMaxDatagramOctets = 1497;

// A ReadProperty request as it arrived, answered or not, for the request log.
struct ReceivedRead {
    bacnet::ReadPropertyRequest request;
    std::uint8_t invokeId = 0;
};

// The socket an answer leaves from: the one the request came to, or, for
// the other-port fault, a second one that no client has talked to.
enum class AnswerPort { Request, Other };

struct HandledDatagram {
    // Octets of the answer written; 0 when nothing is to be sent back.
    std::size_t answerLength = 0;
    AnswerPort port = AnswerPort::Request;
    std::optional<ReceivedRead> read;
};

class RequestHandler {
public:
    RequestHandler(EquipmentModel& model, FaultPolicy& faults) : model_(model), faults_(faults) {}

    // `answer` should hold kMaxDatagramOctets; `elapsed` is the time since the
    // simulator started. Datagrams that are not a request to this device
    // (malformed, other services, traffic for other networks) get no answer.
    HandledDatagram handle(bacnet::ConstBytes datagram, bacnet::MutableBytes answer,
                           SimClock::duration elapsed);

private:
    // These write the answer's APDU into apdu_ and return its length.
    std::size_t answerConfirmed(const bacnet::ConfirmedRequestHeader& header, bacnet::ConstBytes serviceData,
                                SimClock::duration elapsed, HandledDatagram& handled);
    std::size_t answerReadProperty(const bacnet::ConfirmedRequestHeader& header,
                                   const bacnet::ReadPropertyRequest& request, SimClock::duration elapsed,
                                   HandledDatagram& handled);
    std::size_t acknowledge(const bacnet::ConfirmedRequestHeader& header, std::uint8_t invokeId,
                            const bacnet::ReadPropertyRequest& request, SimClock::duration elapsed);
    std::size_t answerReadPropertyMultiple(const bacnet::ConfirmedRequestHeader& header,
                                           const bacnet::ReadPropertyMultipleRequest& request,
                                           SimClock::duration elapsed);
    std::size_t answerWriteProperty(const bacnet::ConfirmedRequestHeader& header,
                                    const bacnet::WritePropertyRequest& request, SimClock::duration elapsed);
    // A Complex-ACK of `length` octets already in apdu_, or the Abort a
    // server without segmentation sends when it is too long for the client.
    std::size_t withinClientLimit(const bacnet::ConfirmedRequestHeader& header, std::uint8_t invokeId,
                                  std::size_t length);
    std::size_t reject(std::uint8_t invokeId, bacnet::RejectReason reason);
    std::size_t answerUnconfirmed(const bacnet::UnconfirmedRequestHeader& header,
                                  bacnet::ConstBytes serviceData);

    // A property of an object find() gave, as the faults let it be sent.
    PropertyAnswer readAsSent(bacnet::ObjectId object, BACNET_PROPERTY_ID property,
                              std::optional<std::uint32_t> arrayIndex, SimClock::duration elapsed) const;
    bacnet::ReadAccessResult readAccess(const bacnet::ReadAccessSpecification& specification,
                                        SimClock::duration elapsed) const;

    EquipmentModel& model_;
    FaultPolicy& faults_;
    // The answer's APDU is built here before it goes behind its headers.
    std::array<std::uint8_t, kMaxDatagramOctets> apdu_{};
};

}  // namespace sim
