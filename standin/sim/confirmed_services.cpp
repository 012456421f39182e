// The simulator's answers to the confirmed services it carries out:
// ReadProperty (with the scripted instance faults), ReadPropertyMultiple
// and WriteProperty.
#include <algorithm>

#include "standin/bacnet/codec/abort.h"
#include "standin/bacnet/codec/error.h"
#include "standin/sim/object_properties.h"
#include "standin/sim/request_handler.h"

namespace sim {

namespace {

// The service choices as octets, which Error and SimpleACK answers carry to name the service they
// belong to.
constexpr auto kReadPropertyService = static_cast<std::uint8_t>(bacnet::ConfirmedService::ReadProperty);
constexpr auto kWritePropertyService = static_cast<std::uint8_t>(bacnet::ConfirmedService::WriteProperty);

const bacnet::BacnetError kUnknownObject{bacnet::ErrorClass::Object, bacnet::ErrorCode::UnknownObject};

}  // namespace

// Writes the answer into apdu_ and returns its length, where 0 means that nothing is sent. A fault
// scripted for the object either replaces the normal answer or alters what acknowledge produces.
std::size_t RequestHandler::answerReadProperty(const bacnet::ConfirmedRequestHeader& header,
                                               const bacnet::ReadPropertyRequest& request,
                                               SimClock::duration elapsed, HandledDatagram& handled) {
    const bacnet::MutableBytes out{apdu_.data(), apdu_.size()};
    const std::uint8_t invokeId = header.invokeId;
    const auto fault = faults_.forObject(request.object);
    if (!fault) {
        return acknowledge(header, invokeId, request, elapsed);
    }
    switch (*fault) {
        case InstanceFault::Silence:
            return 0;
        case InstanceFault::Error:
            return bacnet::encodeErrorApdu(out, invokeId, kReadPropertyService, kScriptedError);
        case InstanceFault::Reject:
            return bacnet::encodeRejectApdu(out, {invokeId, bacnet::RejectReason::Other});
        case InstanceFault::Abort:
            return bacnet::encodeAbortApdu(out, {true, invokeId, bacnet::AbortReason::Other});
        case InstanceFault::TruncatedAck: {
            // An ACK ends with its value's last octet and the closing tag of
            // property-value [3]: without the last two the value is cut short.
            const std::size_t length = acknowledge(header, invokeId, request, elapsed);
            // An ACK of 20 octets goes out as 18. An answer of two octets or fewer becomes 0,
            // which also keeps the unsigned subtraction from wrapping.
            return length > 2 ? length - 2 : 0;
        }
        case InstanceFault::WrongInvokeId:
            // The cast wraps the sum to one octet, so invoke id 255 is answered as 0.
            return acknowledge(header, static_cast<std::uint8_t>(invokeId + 1), request, elapsed);
        case InstanceFault::OtherPort: {
            // The answer itself is unchanged; only the port it is to leave from differs.
            handled.port = AnswerPort::Other;
            return acknowledge(header, invokeId, request, elapsed);
        }
    }
    return 0;
}

// Takes the invoke id apart from the header, so that WrongInvokeId can change it while the header
// still supplies the client's size limit.
std::size_t RequestHandler::acknowledge(const bacnet::ConfirmedRequestHeader& header, std::uint8_t invokeId,
                                        const bacnet::ReadPropertyRequest& request,
                                        SimClock::duration elapsed) {
    const bacnet::MutableBytes out{apdu_.data(), apdu_.size()};
    const auto object = model_.find(request.object);
    // The value is read from the object the model found, while the ACK below repeats the
    // identifiers of the request. An object that is not there takes the same path as a failed
    // read, and both end as an Error.
    const PropertyAnswer answer = object ? readAsSent(*object, request.property, request.arrayIndex, elapsed)
                                         : PropertyAnswer{kUnknownObject};
    if (const auto* error = std::get_if<bacnet::BacnetError>(&answer)) {
        return bacnet::encodeErrorApdu(out, invokeId, kReadPropertyService, *error);
    }
    const bacnet::ReadPropertyListAck ack{request, std::get<bacnet::PropertyValue>(answer)};
    // Encoding comes first and the size check second, because the length is known only once the
    // ACK is written.
    return withinClientLimit(header, invokeId, bacnet::encodeReadPropertyListAckApdu(out, invokeId, ack));
}

// Faults scripted by instance are not looked up here, so an object that is silent to ReadProperty
// still answers this service; only the wrong-type fault applies, through readAsSent. A failed read
// becomes an entry in the ACK and does not fail the whole request. Results keep the order of the
// request.
std::size_t RequestHandler::answerReadPropertyMultiple(const bacnet::ConfirmedRequestHeader& header,
                                                       const bacnet::ReadPropertyMultipleRequest& request,
                                                       SimClock::duration elapsed) {
    bacnet::ReadPropertyMultipleAck ack;
    for (const bacnet::ReadAccessSpecification& specification : request.specifications) {
        ack.results.push_back(readAccess(specification, elapsed));
    }
    const bacnet::MutableBytes out{apdu_.data(), apdu_.size()};
    return withinClientLimit(header, header.invokeId,
                             bacnet::encodeReadPropertyMultipleAckApdu(out, header.invokeId, ack));
}

// Gives one result for each property reference, except that a group of an existing object expands
// to one for each of its properties.
bacnet::ReadAccessResult RequestHandler::readAccess(const bacnet::ReadAccessSpecification& specification,
                                                    SimClock::duration elapsed) const {
    bacnet::ReadAccessResult access{specification.object, {}};
    const auto object = model_.find(specification.object);
    for (const bacnet::PropertyReference& reference : specification.properties) {
        // A group of an object that is not there is answered once, with the
        // group's own identifier, as there are no properties to name.
        if (!object) {
            access.results.push_back({reference, kUnknownObject});
        } else if (isPropertyGroup(reference.property)) {
            for (const BACNET_PROPERTY_ID property : propertiesIn(object->type, reference.property)) {
                // Each property is listed under its own identifier, not the group's, and is read
                // whole: an array index given with the group is not used.
                access.results.push_back(
                    {{property, std::nullopt}, readAsSent(*object, property, std::nullopt, elapsed)});
            }
        } else {
            access.results.push_back(
                {reference, readAsSent(*object, reference.property, reference.arrayIndex, elapsed)});
        }
    }
    return access;
}

// The model either carries out the write or returns the error to send. Neither answer goes through
// withinClientLimit, as a SimpleACK is only three octets long.
std::size_t RequestHandler::answerWriteProperty(const bacnet::ConfirmedRequestHeader& header,
                                                const bacnet::WritePropertyRequest& request,
                                                SimClock::duration elapsed) {
    const bacnet::MutableBytes out{apdu_.data(), apdu_.size()};
    const auto error = model_.write(request, elapsed);
    if (error) {
        return bacnet::encodeErrorApdu(out, header.invokeId, kWritePropertyService, *error);
    }
    return bacnet::encodeSimpleAckApdu(out, {header.invokeId, kWritePropertyService});
}

// Returns the length unchanged if the answer in apdu_ fits both the client's limit and the
// simulator's own, and otherwise overwrites it with an Abort. With a limit of 480 octets, an
// answer of 480 is kept and one of 481 is replaced.
std::size_t RequestHandler::withinClientLimit(const bacnet::ConfirmedRequestHeader& header,
                                              std::uint8_t invokeId, std::size_t length) {
    // An encoder that ran out of room wrote more than any client takes.
    const std::size_t limit =
        std::min<std::size_t>(bacnet::octetsOf(header.maxApduAccepted), kSimMaxApduLengthAccepted);
    // A length of 0 is the encoder's sign that it ran out of room, so it must not pass as a short
    // answer.
    if (length != 0 && length <= limit) {
        return length;
    }
    return bacnet::encodeAbortApdu(bacnet::MutableBytes{apdu_.data(), apdu_.size()},
                                   {true, invokeId, bacnet::AbortReason::SegmentationNotSupported});
}

// Both read services get their values here, so a wrong-type fault looks the same in either.
PropertyAnswer RequestHandler::readAsSent(bacnet::ObjectId object, BACNET_PROPERTY_ID property,
                                          std::optional<std::uint32_t> arrayIndex,
                                          SimClock::duration elapsed) const {
    PropertyAnswer answer = model_.read(object, property, arrayIndex, elapsed);
    // Points into `answer`, so the changes below are made in what is returned. It is null when the
    // read failed, and an error is passed on as it is.
    auto* value = std::get_if<bacnet::PropertyValue>(&answer);
    if (value != nullptr && property == PROP_PRESENT_VALUE && faults_.answersInTheWrongType(object)) {
        // Every element is changed, so a value of several elements has none left in its right
        // type.
        for (bacnet::ApplicationValue& element : *value) {
            element = inTheWrongType(element);
        }
    }
    return answer;
}

}  // namespace sim
