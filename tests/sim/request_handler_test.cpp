// The simulator's answers to single datagrams, without a socket: what each
// object and property reads as, the Errors a server gives, the scripted
// faults, Who-Is and traffic that is not for it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "standin/bacnet/codec/pdu_type.h"
#include "standin/sim/equipment_points.h"
#include "standin/sim/point_pattern.h"
#include "standin/sim/request_handler.h"
#include "tests/sim/sim_under_test.h"
#include "tests/sim/sim_wire.h"

namespace sim::test {
namespace {

using bacnet::ApplicationValue;
using bacnet::BacnetError;
using bacnet::ErrorClass;
using bacnet::ErrorCode;
using bacnet::ObjectId;
using bacnet::ReadPropertyRequest;

// The decoded Error carries its service choice as a plain octet, so the enumerator is converted
// once here for the comparison.
constexpr auto kReadPropertyService = static_cast<std::uint8_t>(bacnet::ConfirmedService::ReadProperty);

// What a single-valued property reads as, or the Error it gets.
using Expected = std::variant<ApplicationValue, BacnetError>;

// The answer is the ACK of `request` carrying `value`, or the Error `error`.
void expectAnswers(const Answer& answer, std::uint8_t invokeId, const ReadPropertyRequest& request,
                   const Expected& expected) {
    // The alternative held by `expected` decides which kind of answer is demanded; a value where
    // an Error was due fails just as the reverse does.
    if (const auto* value = std::get_if<ApplicationValue>(&expected)) {
        const auto* ack = std::get_if<AckAnswer>(&answer);
        // ASSERT_NE leaves this helper but not the test that called it. That protects the
        // dereferences below and still lets a table of cases go on to its next row.
        ASSERT_NE(ack, nullptr) << "no Complex-ACK, answer kind " << answer.index();
        EXPECT_EQ(ack->invokeId, invokeId);
        // The ACK has to repeat the request as it was asked. A read through the wildcard instance
        // 4194303 is answered with 4194303 in the reference, although the value names the device's
        // real instance.
        EXPECT_EQ(ack->ack.reference, request);
        EXPECT_EQ(ack->ack.value, bacnet::PropertyValue{*value});
    } else {
        const auto* error = std::get_if<ErrorAnswer>(&answer);
        ASSERT_NE(error, nullptr) << "no Error, answer kind " << answer.index();
        EXPECT_EQ(error->invokeId, invokeId);
        EXPECT_EQ(error->service, kReadPropertyService);
        EXPECT_EQ(error->error, std::get<BacnetError>(expected));
    }
}

// One row of the read table: `what` labels a failure, `request` is what is sent, and `expected`
// also selects between the ACK and the Error check in expectAnswers.
struct ReadCase {
    const char* what;
    ReadPropertyRequest request;
    Expected expected;
};

// The property is taken as a plain number so that a case can ask for one without a PROP_ name,
// such as 4000. Leaving out arrayIndex asks for the property as a whole, which differs from asking
// for index 0.
ReadPropertyRequest read(BACnetObjectType type, std::uint32_t instance, unsigned property,
                         std::optional<std::uint32_t> arrayIndex = std::nullopt) {
    return ReadPropertyRequest{ObjectId{type, instance}, static_cast<BACNET_PROPERTY_ID>(property),
                               arrayIndex};
}

// A missing object is reported in the Object class; a missing property and a misplaced index are
// reported in the Property class.
const BacnetError kUnknownObject{ErrorClass::Object, ErrorCode::UnknownObject};
const BacnetError kUnknownProperty{ErrorClass::Property, ErrorCode::UnknownProperty};
const BacnetError kNotAnArray{ErrorClass::Property, ErrorCode::PropertyIsNotAnArray};

TEST(RequestHandler, AnswersEachReadWithItsValueOrTheStandardError) {
    // The rows also fix which Error wins. An instance outside the equipment is an unknown object
    // whatever the property, and an index on a property the object lacks still gives an unknown
    // property. The complaint about the index comes when object and property both exist, and index
    // 0 is refused like index 1.
    const ReadCase cases[] = {
        {"AI from the values file", read(OBJECT_ANALOG_INPUT, 3000244, PROP_PRESENT_VALUE),
         bacnet::Real{23.5f}},
        {"BI active", read(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE), bacnet::Enumerated{1}},
        {"BI inactive", read(OBJECT_BINARY_INPUT, 3000254, PROP_PRESENT_VALUE), bacnet::Enumerated{0}},
        {"BI name", read(OBJECT_BINARY_INPUT, 3000271, PROP_OBJECT_NAME),
         bacnet::CharacterString{"BI 3000271"}},
        {"AI identifier", read(OBJECT_ANALOG_INPUT, 3000247, PROP_OBJECT_IDENTIFIER),
         ObjectId{OBJECT_ANALOG_INPUT, 3000247}},
        {"device identifier", read(OBJECT_DEVICE, kDevice, PROP_OBJECT_IDENTIFIER),
         ObjectId{OBJECT_DEVICE, kDevice}},
        {"device by the wildcard instance", read(OBJECT_DEVICE, 4194303, PROP_OBJECT_IDENTIFIER),
         ObjectId{OBJECT_DEVICE, kDevice}},
        {"device name", read(OBJECT_DEVICE, kDevice, PROP_OBJECT_NAME),
         bacnet::CharacterString{"bacnet-sim 389001"}},
        {"device type", read(OBJECT_DEVICE, kDevice, PROP_OBJECT_TYPE), bacnet::Enumerated{OBJECT_DEVICE}},
        {"vendor name", read(OBJECT_DEVICE, kDevice, PROP_VENDOR_NAME),
         bacnet::CharacterString{"vatu_korm1 stand-in"}},
        {"vendor identifier", read(OBJECT_DEVICE, kDevice, PROP_VENDOR_IDENTIFIER), bacnet::Unsigned{0}},
        {"model name", read(OBJECT_DEVICE, kDevice, PROP_MODEL_NAME), bacnet::CharacterString{"bacnet-sim"}},
        {"protocol version", read(OBJECT_DEVICE, kDevice, PROP_PROTOCOL_VERSION), bacnet::Unsigned{1}},
        {"protocol revision", read(OBJECT_DEVICE, kDevice, PROP_PROTOCOL_REVISION), bacnet::Unsigned{14}},
        {"max APDU", read(OBJECT_DEVICE, kDevice, PROP_MAX_APDU_LENGTH_ACCEPTED), bacnet::Unsigned{1476}},
        {"no segmentation", read(OBJECT_DEVICE, kDevice, PROP_SEGMENTATION_SUPPORTED), bacnet::Enumerated{3}},
        {"operational", read(OBJECT_DEVICE, kDevice, PROP_SYSTEM_STATUS), bacnet::Enumerated{0}},
        {"AI below the range", read(OBJECT_ANALOG_INPUT, 3000243, PROP_PRESENT_VALUE), kUnknownObject},
        {"AI above the range", read(OBJECT_ANALOG_INPUT, 3000248, PROP_PRESENT_VALUE), kUnknownObject},
        {"BI below the range", read(OBJECT_BINARY_INPUT, 3000252, PROP_PRESENT_VALUE), kUnknownObject},
        {"BI above the range", read(OBJECT_BINARY_INPUT, 3000272, PROP_PRESENT_VALUE), kUnknownObject},
        {"an AI instance as AO", read(OBJECT_ANALOG_OUTPUT, 3000244, PROP_PRESENT_VALUE), kUnknownObject},
        {"another device", read(OBJECT_DEVICE, kDevice + 1, PROP_OBJECT_NAME), kUnknownObject},
        {"device present value", read(OBJECT_DEVICE, kDevice, PROP_PRESENT_VALUE), kUnknownProperty},
        {"AI apdu timeout", read(OBJECT_ANALOG_INPUT, 3000244, PROP_APDU_TIMEOUT), kUnknownProperty},
        {"unknown property with an index", read(OBJECT_ANALOG_INPUT, 3000244, 4000, 1), kUnknownProperty},
        {"index 0 of present value", read(OBJECT_ANALOG_INPUT, 3000244, PROP_PRESENT_VALUE, 0), kNotAnArray},
        {"index 1 of device name", read(OBJECT_DEVICE, kDevice, PROP_OBJECT_NAME, 1), kNotAnArray},
    };
    SimUnderTest sim;
    std::uint8_t invokeId = 250;  // wraps through 255 to 0 on the way
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The increment comes before the use, so the first row is sent as 251, the fifth as 255
        // and the sixth as 0. An answer that repeated a stale or fixed invoke ID would fail.
        ++invokeId;
        expectAnswers(sim.answerTo(readPropertyDatagram(invokeId, c.request)), invokeId, c.request,
                      c.expected);
    }
}

TEST(RequestHandler, PointsNotInTheValuesFileFollowThePattern) {
    SimUnderTest sim;
    // The same elapsed time goes to the simulator and to patternValue, which makes the expected
    // value exact although the pattern moves.
    const std::chrono::seconds elapsed(95);
    const ObjectId analog{OBJECT_ANALOG_INPUT, 3000246};
    const ObjectId binary{OBJECT_BINARY_INPUT, 3000260};
    // The pattern is computed as a double but a REAL carries a float. The expected value is
    // narrowed in the same way, since comparing with the double could fail on rounding alone.
    expectAnswers(sim.answerTo(readPropertyDatagram(1, {analog, PROP_PRESENT_VALUE, {}}), elapsed), 1,
                  {analog, PROP_PRESENT_VALUE, {}},
                  bacnet::Real{static_cast<float>(patternValue(analog, elapsed))});
    // A binary input's present value travels as an Enumerated, so the pattern's 0 or 1 is turned
    // into an integer first.
    expectAnswers(sim.answerTo(readPropertyDatagram(2, {binary, PROP_PRESENT_VALUE, {}}), elapsed), 2,
                  {binary, PROP_PRESENT_VALUE, {}},
                  bacnet::Enumerated{static_cast<std::uint32_t>(patternValue(binary, elapsed))});
}

// Settings other than the instance faults keep their defaults, so a test that uses this sees the
// faults it names and nothing else.
FaultSettings withInstanceFaults(std::map<std::uint32_t, InstanceFault> faults) {
    FaultSettings settings;
    settings.instanceFaults = std::move(faults);
    return settings;
}

// Sets the rate alone; the seed stays at its default, and the test that counts dropped requests
// relies on it being the same from run to run.
FaultSettings withDropRate(double rate) {
    FaultSettings settings;
    settings.dropRate = rate;
    return settings;
}

TEST(RequestHandler, RecordsEveryReadPropertyItReceivesAnsweredOrNot) {
    // Instance 3000253 is silenced, and the request also carries index 4 on a property that is not
    // an array. The record still has to hold the request just as it came in, so it depends neither
    // on an answer being sent nor on the request being a valid one.
    SimUnderTest sim(withInstanceFaults({{3000253, InstanceFault::Silence}}));
    const ReadPropertyRequest dropped = read(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, 4);
    const HandledDatagram handled = sim.handle(readPropertyDatagram(9, dropped));
    EXPECT_EQ(handled.answerLength, 0u);
    ASSERT_TRUE(handled.read);
    EXPECT_EQ(handled.read->request, dropped);
    EXPECT_EQ(handled.read->invokeId, 9);
    // A Who-Is is no ReadProperty, so the handler reports no read for it and a caller has nothing
    // to log.
    EXPECT_FALSE(sim.handle(whoIsDatagram({})).read);
}

TEST(RequestHandler, ScriptedInstanceFaultsHitOnlyTheirInstance) {
    // Faults are keyed by instance number without an object type. The device's own instance can
    // therefore be listed beside the points.
    SimUnderTest sim(withInstanceFaults({{3000244, InstanceFault::Silence},
                                         {3000245, InstanceFault::Error},
                                         {3000246, InstanceFault::Reject},
                                         {3000247, InstanceFault::Abort},
                                         {3000253, InstanceFault::TruncatedAck},
                                         {3000254, InstanceFault::WrongInvokeId},
                                         {3000255, InstanceFault::OtherPort},
                                         {kDevice, InstanceFault::Error}}));
    // Analog instances lie below the binary ones, so the number alone tells which type to ask for.
    // It holds for the equipment's points but not for the device, which is read separately further
    // down.
    const auto answerTo = [&sim](std::uint32_t instance, std::uint8_t invokeId) {
        const BACnetObjectType type =
            instance < kFirstBinaryInput ? OBJECT_ANALOG_INPUT : OBJECT_BINARY_INPUT;
        return sim.answerTo(readPropertyDatagram(invokeId, read(type, instance, PROP_PRESENT_VALUE)));
    };

    EXPECT_TRUE(std::holds_alternative<NoAnswer>(answerTo(3000244, 1)));
    // A scripted Error looks like any other Error on the wire: it carries the invoke ID and the
    // service of the request, with kScriptedError in place of a real cause.
    expectAnswers(answerTo(3000245, 2), 2, read(OBJECT_ANALOG_INPUT, 3000245, PROP_PRESENT_VALUE),
                  kScriptedError);
    const auto reject = std::get<bacnet::RejectPdu>(answerTo(3000246, 3));
    EXPECT_EQ(reject.invokeId, 3);
    EXPECT_EQ(reject.reason, bacnet::RejectReason::Other);
    const auto abort = std::get<bacnet::AbortPdu>(answerTo(3000247, 4));
    // The flag matters because a client and a server can both abort a transaction; the simulator
    // has to speak as the server.
    EXPECT_TRUE(abort.fromServer);
    EXPECT_EQ(abort.invokeId, 4);
    EXPECT_EQ(abort.reason, bacnet::AbortReason::Other);
    // The acknowledgement is damaged, yet its header still names the request, so a client can
    // match it and then fail on the content.
    EXPECT_EQ(std::get<BrokenAck>(answerTo(3000253, 5)).invokeId, 5);
    // The wrong invoke ID is the request's plus one, with the value left intact: 6 is answered as
    // 7. The next call checks the wrap, where 255 is answered as 0.
    expectAnswers(answerTo(3000254, 6), 7, read(OBJECT_BINARY_INPUT, 3000254, PROP_PRESENT_VALUE),
                  bacnet::Enumerated{0});
    expectAnswers(answerTo(3000254, 255), 0, read(OBJECT_BINARY_INPUT, 3000254, PROP_PRESENT_VALUE),
                  bacnet::Enumerated{0});

    const ReadPropertyRequest otherPort = read(OBJECT_BINARY_INPUT, 3000255, PROP_PRESENT_VALUE);
    // Which port to answer from is part of the handler's result and not of the datagram, so the
    // test calls handle() here and not answerTo().
    EXPECT_EQ(sim.handle(readPropertyDatagram(8, otherPort)).port, AnswerPort::Other);
    const ReadPropertyRequest healthy = read(OBJECT_BINARY_INPUT, 3000256, PROP_PRESENT_VALUE);
    EXPECT_EQ(sim.handle(readPropertyDatagram(9, healthy)).port, AnswerPort::Request);
    // Decodes the bytes that the handle() call just above left in sim.answer, so no other datagram
    // may be handled in between.
    expectAnswers(decodeAnswer(sim.answer), 9, healthy, bacnet::Enumerated{1});

    const ReadPropertyRequest device = read(OBJECT_DEVICE, kDevice, PROP_OBJECT_NAME);
    // The fault scripted for kDevice hits reads of the Device object too, even for a property that
    // would otherwise be answered.
    expectAnswers(sim.answerTo(readPropertyDatagram(10, device)), 10, device, kScriptedError);
    // Who-Is is about no instance, so a faulty device instance still announces itself.
    EXPECT_TRUE(std::holds_alternative<bacnet::IAmRequest>(sim.answerTo(whoIsDatagram({}))));
}

// Sends the same read again and again and counts the answers with a length other than 0. The
// invoke ID is the counter cut to one octet and repeats after 256 requests, which does no harm
// because each request is handled before the next is made.
std::size_t answeredOutOf(SimUnderTest& sim, int requests) {
    std::size_t answered = 0;
    for (int i = 0; i < requests; ++i) {
        const auto invokeId = static_cast<std::uint8_t>(i);
        answered +=
            sim.handle(readPropertyDatagram(invokeId, read(OBJECT_ANALOG_INPUT, 3000244, PROP_PRESENT_VALUE)))
                .answerLength != 0;
    }
    return answered;
}

TEST(RequestHandler, DropRateDropsThatFractionOfRequests) {
    SimUnderTest never(withDropRate(0.0));
    EXPECT_EQ(answeredOutOf(never, 200), 200u);
    SimUnderTest always(withDropRate(1.0));
    EXPECT_EQ(answeredOutOf(always, 200), 0u);
    // The drop rate covers Who-Is as well, unlike the instance faults.
    EXPECT_EQ(always.handle(whoIsDatagram({})).answerLength, 0u);
    // With a fixed seed the count is repeatable; the band only says that
    // the rate is honoured, not which requests go.
    SimUnderTest quarter(withDropRate(0.25));
    const std::size_t answered = answeredOutOf(quarter, 2000);
    // At a rate of 0.25, 1500 of 2000 answers are expected. The standard deviation is the root of
    // 2000 * 0.25 * 0.75, about 19, so a band of 100 either way is some five deviations wide.
    EXPECT_GT(answered, 1400u);
    EXPECT_LT(answered, 1600u);
}

TEST(RequestHandler, WhoIsIsAnsweredWhenTheDeviceIsInItsRange) {
    struct WhoIsCase {
        const char* what;
        bacnet::WhoIsRequest request;
        bool answered;
    };
    // Both limits of a range count as inside it. With the ends swapped, the low limit is kDevice +
    // 1 and the high limit kDevice - 1, so no instance satisfies both and the simulator stays
    // silent; it does not put the limits in order.
    const WhoIsCase cases[] = {
        {"every device", {}, true},
        {"exactly this device", {bacnet::DeviceInstanceRange{kDevice, kDevice}}, true},
        {"a range around it", {bacnet::DeviceInstanceRange{0, 4194303}}, true},
        {"a range ending at it", {bacnet::DeviceInstanceRange{kDevice - 10, kDevice}}, true},
        {"a range starting at it", {bacnet::DeviceInstanceRange{kDevice, kDevice + 10}}, true},
        {"a range whose ends are swapped", {bacnet::DeviceInstanceRange{kDevice + 1, kDevice - 1}}, false},
        {"a range ending below", {bacnet::DeviceInstanceRange{0, kDevice - 1}}, false},
        {"a range starting above", {bacnet::DeviceInstanceRange{kDevice + 1, 4194303}}, false},
    };
    SimUnderTest sim;
    for (const WhoIsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = sim.answerTo(whoIsDatagram(c.request));
        if (!c.answered) {
            // Silence is the right reply here, since a Who-Is that leaves a device out gets no
            // Error or Reject.
            EXPECT_TRUE(std::holds_alternative<NoAnswer>(answer));
            continue;
        }
        const auto* iAm = std::get_if<bacnet::IAmRequest>(&answer);
        ASSERT_NE(iAm, nullptr);
        // The announcement has to agree with what the Device object reads as: 1476 octets at most,
        // no segmentation and vendor identifier 0.
        EXPECT_EQ(*iAm, (bacnet::IAmRequest{ObjectId{OBJECT_DEVICE, kDevice}, 1476,
                                            bacnet::Segmentation::NoSegmentation, 0}));
    }
}

TEST(RequestHandler, RejectsConfirmedRequestsItCannotCarryOut) {
    // The three bad requests are made from this one valid APDU, so each differs from an acceptable
    // request in a single respect and shares invoke ID 42.
    const Bytes request = readPropertyApdu(42, read(OBJECT_ANALOG_INPUT, 3000244, PROP_PRESENT_VALUE));
    // Bytes 0-3 are the confirmed request header, byte 3 its service choice.
    Bytes subscribeCov = request;
    subscribeCov[3] = 5;
    // The last two octets are the whole property parameter, a tag and the number 85. Cutting them
    // leaves a complete object identifier with the property missing, and not a parameter broken in
    // the middle.
    const Bytes truncated(request.begin(), request.end() - 2);
    Bytes extraByte = request;
    extraByte.push_back(0x00);
    struct RejectCase {
        const char* what;
        Bytes apdu;
        bacnet::RejectReason reason;
    };
    const RejectCase cases[] = {
        {"SubscribeCOV", subscribeCov, bacnet::RejectReason::UnrecognizedService},
        {"property cut short", truncated, bacnet::RejectReason::MissingRequiredParameter},
        {"a byte after the request", extraByte, bacnet::RejectReason::Other},
    };
    SimUnderTest sim;
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = sim.answerTo(datagramAround(c.apdu));
        const auto* reject = std::get_if<bacnet::RejectPdu>(&answer);
        ASSERT_NE(reject, nullptr) << "answer kind " << answer.index();
        // The header is intact in each of these requests, so the Reject can and must name the
        // request it refuses.
        EXPECT_EQ(reject->invokeId, 42);
        EXPECT_EQ(reject->reason, c.reason);
    }
}

TEST(RequestHandler, IgnoresWhatIsNotARequestForThisDevice) {
    // A read that would be answered if it arrived whole, so the silence below can be put down to
    // the cut.
    const Bytes valid = readPropertyDatagram(1, read(OBJECT_ANALOG_INPUT, 3000244, PROP_PRESENT_VALUE));
    SimUnderTest sim;
    // Every cut of a valid request disagrees with its BVLC length.
    for (std::size_t size = 0; size < valid.size(); ++size) {
        // The sizes run from 0, an empty datagram, to one octet short of the full request; the
        // full length is left out because it would be answered.
        const Bytes prefix(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(sim.handle(prefix).answerLength, 0u) << "prefix of " << size << " bytes";
    }
    bacnet::Npdu otherNetwork;
    // A destination on network 5 makes this a request for a station elsewhere. The APDU inside is
    // a valid read of an existing point, so the address alone is what keeps the simulator silent.
    otherNetwork.destination = bacnet::RemoteStation{5, 1, {{0x21}}};
    const Bytes iAmApdu{0x10, 0x00, 0xC4, 0x02, 0x05, 0xEF, 0x8A, 0x22, 0x05, 0xC4, 0x91, 0x03, 0x21, 0x00};
    // An acknowledgement answers somebody's request and asks for nothing, so replying to it would
    // be wrong.
    const Bytes simpleAck{0x20, 0x01, 0x0F};
    // A Who-Is whose range is cut after its low limit.
    const Bytes halfRange{0x10, 0x08, 0x09, 0x01};
    // datagramAround supplies the framing for the last four cases, so they get past the outer
    // layers and are turned down for what the NPDU or the APDU says. The first two fail at the
    // framing itself.
    const Bytes cases[] = {
        Bytes{'g', 'a', 'r', 'b', 'a', 'g', 'e'},
        Bytes{0x81, 0x0A, 0x00, 0x04},
        datagramAround(readPropertyApdu(1, read(OBJECT_ANALOG_INPUT, 3000244, PROP_PRESENT_VALUE)),
                       otherNetwork),
        datagramAround(iAmApdu),
        datagramAround(simpleAck),
        datagramAround(halfRange),
    };
    for (const Bytes& datagram : cases) {
        EXPECT_EQ(sim.handle(datagram).answerLength, 0u) << "case of " << datagram.size() << " bytes";
    }
}

TEST(RequestHandler, AnswersThroughTheRouterARequestCameThrough) {
    bacnet::Npdu routed;
    routed.expectingReply = true;
    // A router adds the source when it passes on a request from another network; here that is
    // station 0A 0B on network 7.
    routed.source = bacnet::RemoteStation{7, 2, {{0x0A, 0x0B}}};
    const ReadPropertyRequest request = read(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE);
    SimUnderTest sim;
    sim.handle(datagramAround(readPropertyApdu(3, request), routed));
    const auto npdu = answerNpdu(sim.answer);
    ASSERT_TRUE(npdu);
    // The requester's address has to come back as the destination, or the router could not tell
    // which station behind it the answer is for.
    EXPECT_EQ(npdu->destination, routed.source);
    expectAnswers(decodeAnswer(sim.answer), 3, request, bacnet::Enumerated{1});
}

}  // namespace
}  // namespace sim::test
