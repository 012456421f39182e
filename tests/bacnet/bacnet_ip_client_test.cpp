/*
 * Exercises a BACnet read client over an in-memory link on which the test plays the equipment. A
 * session sends a request, the test reads it back from the link and delivers an answer built from
 * it, by hand or through a peer callback; receive() then gives the value or nothing, and
 * lastFailure() the cause. Answers are derived from the recorded request because the client
 * matches them by sender, invoke ID, object, property and array index. Waits that an answer should
 * end get a very long time-out, so that the two endings can be told apart by the clock.
 */
#include "standin/bacnet/client/bacnet_ip_client.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "standin/bacnet/client/in_memory_transport.h"
#include "tests/bacnet/answers.h"

namespace standin {
namespace {

using namespace std::chrono_literals;
using bacnet::test::ackDatagram;
using bacnet::test::Bytes;
using bacnet::test::hex;
using bacnet::test::SentRequest;

const Ipv4Endpoint kLocal{0x7F000001, 47808};
const Ipv4Endpoint kEquipment{0xC0A8010A, 47808};  // 192.168.1.10
const Ipv4Endpoint kOtherEquipment{0xC0A8010B, 47808};
// On the wire this is type 3 shifted left by 22 bits plus the instance, 0x00EDC7BD, which is the
// "00 ed c7 bd" in the hex datagrams.
const bacnet::ObjectId kFirstBinaryInput{OBJECT_BINARY_INPUT, 3000253};
const bacnet::ReadPropertyRequest kPresentValueOfFirstBinaryInput{kFirstBinaryInput, PROP_PRESENT_VALUE,
                                                                  std::nullopt};
// Longer than any test may take: a receive() that returns well before it
// was ended by its answer, not by its time-out.
constexpr auto kPatience = 30s;

// Each test gets a fresh link and client, so invoke IDs start at 0 and sent() holds only the
// test's own datagrams.
class BacnetIpClientTest : public ::testing::Test {
protected:
    // The time-out applies to each try. Without retries by default, a request goes out once and a
    // lost answer ends the wait after a single time-out.
    std::unique_ptr<BacnetIpSession> openSession(std::chrono::milliseconds timeout,
                                                 Ipv4Endpoint peer = kEquipment, unsigned retries = 0) {
        auto session = client.openSession(peer, ApduTiming{timeout, retries});
        EXPECT_NE(session, nullptr);
        return session;
    }

    // The request the client sent last, as the equipment reads it.
    SentRequest lastRequest() const {
        const auto sent = link->sent();
        EXPECT_FALSE(sent.empty());
        // ASSERT cannot be used in a function that returns a value, so the empty case is left by
        // hand before back() is called.
        if (sent.empty()) {
            return {};
        }
        const auto request = bacnet::test::readSentRequest(sent.back().bytes);
        EXPECT_TRUE(request);
        return request.value_or(SentRequest{});
    }

    bool sendFirstBinaryInput(BacnetIpSession& session) {
        return session.sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL);
    }

    // Makes every request answered at once with `value`.
    void answerEveryRequestWith(const bacnet::ApplicationValue& value) {
        // The callback outlives this call, so it holds its own copy of `value`. The answer travels
        // from the address the request went to back to the one it came from, which also suits
        // sessions with their own port. A datagram that is no ReadProperty request gets no answer.
        link->setPeer([this, value](const SentDatagram& sent) {
            const auto request = bacnet::test::readSentRequest(sent.bytes);
            if (request) {
                link->deliver(sent.to, sent.from, ackDatagram(request->invokeId, request->request, value));
            }
        });
    }

    // Declared before the client, because members are initialized in that order and the client is
    // built from the link.
    std::shared_ptr<InMemoryTransport> link = std::make_shared<InMemoryTransport>(kLocal);
    BacnetIpClient client{link};
};

TEST_F(BacnetIpClientTest, SendsAConfirmedReadPropertyToThePeer) {
    auto session = openSession(100ms);
    ASSERT_TRUE(sendFirstBinaryInput(*session));
    ASSERT_TRUE(session->sendReadProperty(OBJECT_DEVICE, 1234, PROP_OBJECT_NAME, 3));
    const auto sent = link->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].to, kEquipment);
    // Original-Unicast, expecting a reply, max-APDU 1476, no segmentation,
    // invoke ID 0, no array index.
    EXPECT_EQ(bacnet::test::toHex(sent[0].bytes), "81 0a 00 11 01 04 00 05 00 0c 0c 00 ed c7 bd 19 55");
    // The array index adds the two octets 29 03, so the BVLC length grows from 0x11 to 0x13.
    // Device 1234 is type 8 shifted by 22 bits plus 0x4D2, giving 02 00 04 d2, and the invoke ID
    // has moved on to 01.
    EXPECT_EQ(bacnet::test::toHex(sent[1].bytes), "81 0a 00 13 01 04 00 05 01 0c 0c 02 00 04 d2 19 4d 29 03");
}

TEST_F(BacnetIpClientTest, AcceptedAnswerGivesThePresentValueAsRawBits) {
    struct Case {
        const char* name;
        BACnetObjectType objectType;
        bacnet::ApplicationValue value;
        std::uint32_t bits;
    };
    // An Enumerated comes out as its number, a Real as its IEEE 754 bits: 23.5 is 1.46875 times 2
    // to the 4th, giving 0x41BC0000. Comparing bits also makes the NaN row checkable, as NaN
    // equals nothing.
    const Case cases[] = {
        {"binary input active", OBJECT_BINARY_INPUT, bacnet::Enumerated{1}, 1},
        {"binary input inactive", OBJECT_BINARY_INPUT, bacnet::Enumerated{0}, 0},
        {"analog input 23.5", OBJECT_ANALOG_INPUT, bacnet::Real{23.5f}, 0x41BC0000},
        {"analog input -inf", OBJECT_ANALOG_INPUT, bacnet::Real{-std::numeric_limits<float>::infinity()},
         0xFF800000},
        {"analog input nan", OBJECT_ANALOG_INPUT, bacnet::Real{std::numeric_limits<float>::quiet_NaN()},
         0x7FC00000},
    };
    auto session = openSession(kPatience);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerEveryRequestWith(c.value);
        ASSERT_TRUE(session->sendReadProperty(c.objectType, 3000244, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
        EXPECT_EQ(session->receive(), c.bits);
        EXPECT_EQ(session->lastFailure(), std::nullopt);
    }
}

TEST_F(BacnetIpClientTest, WaitsForAnAnswerThatComesLater) {
    auto session = openSession(kPatience);
    ASSERT_TRUE(sendFirstBinaryInput(*session));
    const SentRequest request = lastRequest();
    std::thread equipment([&] {
        // Gives the main thread time to enter receive() first, so that the answer meets a session
        // that is already waiting. The result must be the same if it does not.
        std::this_thread::sleep_for(50ms);
        link->deliver(kEquipment, ackDatagram(request.invokeId, request.request, bacnet::Enumerated{1}));
    });
    // An expectation and not an assertion: leaving the test here would destroy a thread that has
    // not been joined, which ends the program.
    EXPECT_EQ(session->receive(), 1u);
    equipment.join();
}

// Each entry starts from the request actually in flight, so that it can match in everything except
// the point it is named after.
struct WrongAnswer {
    const char* name;
    // The datagram and its sender, made for the request in flight.
    std::function<std::pair<Ipv4Endpoint, Bytes>(const SentRequest&)> make;
};

bacnet::ReadPropertyRequest withObject(bacnet::ReadPropertyRequest request, bacnet::ObjectId object) {
    request.object = object;
    return request;
}

// Of the right datatype, so that only the way it comes makes it wrong.
const bacnet::Enumerated kWrong{7};

// Used in two ways: followed by the genuine answer, which must still count, and alone, when the
// wait must run its full time. Answers with a value carry 7 where the genuine one carries 1.
const WrongAnswer kWrongAnswers[] = {
    {"from another address",
     [](const SentRequest& r) {
         return std::make_pair(kOtherEquipment, ackDatagram(r.invokeId, r.request, kWrong));
     }},
    {"from another port",
     [](const SentRequest& r) {
         // The address is right, but a peer is identified by address and port together.
         return std::make_pair(Ipv4Endpoint{kEquipment.address, 47809},
                               ackDatagram(r.invokeId, r.request, kWrong));
     }},
    {"another invoke ID",
     [](const SentRequest& r) {
         // The sum is an int; the cast brings it back to one octet, so 255 would become 0.
         return std::make_pair(kEquipment,
                               ackDatagram(static_cast<std::uint8_t>(r.invokeId + 1), r.request, kWrong));
     }},
    {"another instance",
     [](const SentRequest& r) {
         return std::make_pair(
             kEquipment,
             ackDatagram(r.invokeId, withObject(r.request, {OBJECT_BINARY_INPUT, 3000254}), kWrong));
     }},
    {"another object type",
     [](const SentRequest& r) {
         return std::make_pair(
             kEquipment,
             ackDatagram(r.invokeId, withObject(r.request, {OBJECT_ANALOG_INPUT, 3000253}), kWrong));
     }},
    {"another property",
     [](const SentRequest& r) {
         auto request = r.request;
         request.property = PROP_OBJECT_NAME;
         return std::make_pair(kEquipment, ackDatagram(r.invokeId, request, kWrong));
     }},
    {"an array element",
     [](const SentRequest& r) {
         auto request = r.request;
         // Index 0 is not the same as no index: the request asked for the property without one.
         request.arrayIndex = 0;
         return std::make_pair(kEquipment, ackDatagram(r.invokeId, request, kWrong));
     }},
    {"ACK of another service",
     [](const SentRequest& r) {
         auto datagram = ackDatagram(r.invokeId, r.request, kWrong);
         // Four octets of BVLC and two of network header put the PDU type at offset 6, the invoke
         // ID at 7 and the service at 8.
         datagram[8] = 14;  // service-ACK-choice: ReadPropertyMultiple
         return std::make_pair(kEquipment, datagram);
     }},
    {"cut ACK in transit",
     [](const SentRequest& r) {
         auto datagram = ackDatagram(r.invokeId, r.request, kWrong);
         // The BVLC length still states the old size, so the datagram contradicts itself and is
         // dropped as a whole instead of ending the wait.
         datagram.resize(datagram.size() - 2);
         return std::make_pair(kEquipment, datagram);
     }},
    {"segmented ACK",
     [](const SentRequest& r) {
         auto datagram = ackDatagram(r.invokeId, r.request, kWrong);
         // Sets the segmented bit in the first APDU octet, turning 30 into 38.
         datagram[6] |= 0x08;
         return std::make_pair(kEquipment, datagram);
     }},
    {"Error of another service",
     [](const SentRequest& r) {
         // The invoke ID matches, but the request was for ReadProperty, service 12, and not 15.
         return std::make_pair(kEquipment, bacnet::test::errorDatagram(r.invokeId, 15));
     }},
    {"Abort of the peer's own request",
     [](const SentRequest& r) {
         // An Abort not sent as server concerns a request the peer made itself, whose invoke IDs
         // are separate from the client's.
         return std::make_pair(kEquipment, bacnet::test::abortDatagram(r.invokeId, false));
     }},
    {"Reject from another port",
     [](const SentRequest& r) {
         return std::make_pair(Ipv4Endpoint{kEquipment.address, 47809},
                               bacnet::test::rejectDatagram(r.invokeId));
     }},
    {"the peer's own request with that invoke ID",
     [](const SentRequest& r) {
         // A ReadProperty request for the same object and property with the same invoke ID, 17
         // octets as its length 0x11 says. Only the PDU type shows that it is no answer.
         Bytes datagram = hex("81 0a 00 11 01 04 00 05");
         datagram.push_back(r.invokeId);
         for (std::uint8_t octet : hex("0c 0c 00 ed c7 bd 19 55")) {
             datagram.push_back(octet);
         }
         return std::make_pair(kEquipment, datagram);
     }},
    {"garbage", [](const SentRequest&) { return std::make_pair(kEquipment, hex("81 0a 00 06 ff ff")); }},
    // The request went to the station itself, without routing information,
    // so its answer cannot come through a router or as a broadcast.
    {"ACK with a destination (DNET 0xFFFF, hop count 255)",
     [](const SentRequest& r) {
         bacnet::Npdu npdu;
         npdu.destination = bacnet::RemoteStation{0xFFFF, 0, {}};
         npdu.hopCount = 255;
         return std::make_pair(
             kEquipment, bacnet::test::answerDatagram(bacnet::test::ackApdu(r.invokeId, r.request, kWrong),
                                                      bacnet::BvlcFunction::OriginalUnicastNpdu, npdu));
     }},
    {"ACK from a station behind a router (SNET/SADR)",
     [](const SentRequest& r) {
         bacnet::Npdu npdu;
         npdu.source = bacnet::RemoteStation{5, 1, {0x0A}};
         return std::make_pair(
             kEquipment, bacnet::test::answerDatagram(bacnet::test::ackApdu(r.invokeId, r.request, kWrong),
                                                      bacnet::BvlcFunction::OriginalUnicastNpdu, npdu));
     }},
    {"ACK in an Original-Broadcast-NPDU",
     [](const SentRequest& r) {
         return std::make_pair(kEquipment, bacnet::test::answerDatagram(
                                               bacnet::test::ackApdu(r.invokeId, r.request, kWrong),
                                               bacnet::BvlcFunction::OriginalBroadcastNpdu, bacnet::Npdu{}));
     }},
};

TEST_F(BacnetIpClientTest, WrongAnswersAreDroppedAndTheGenuineOneStillCounts) {
    auto session = openSession(kPatience);
    for (const auto& wrong : kWrongAnswers) {
        SCOPED_TRACE(wrong.name);
        ASSERT_TRUE(sendFirstBinaryInput(*session));
        const SentRequest request = lastRequest();
        const auto [from, datagram] = wrong.make(request);
        // The wrong answer is put on the link before the genuine one, so a client that took it
        // would return 7 or nothing here and not 1. The session is used for all entries, so
        // nothing left over from one may disturb the next.
        link->deliver(from, datagram);
        link->deliver(kEquipment, ackDatagram(request.invokeId, request.request, bacnet::Enumerated{1}));
        EXPECT_EQ(session->receive(), 1u);
    }
}

TEST_F(BacnetIpClientTest, OnlyWrongAnswersEndInATimeOut) {
    constexpr auto kTimeout = 50ms;
    auto session = openSession(kTimeout);
    for (const auto& wrong : kWrongAnswers) {
        SCOPED_TRACE(wrong.name);
        ASSERT_TRUE(sendFirstBinaryInput(*session));
        const auto [from, datagram] = wrong.make(lastRequest());
        link->deliver(from, datagram);
        // Started after the delivery and just before receive(), so the lower bound below proves
        // that the dropped answer did not shorten the wait.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(session->receive(), std::nullopt);
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(waited, kTimeout);
        EXPECT_LT(waited, kPatience);
        // The 1 is the number of tries: the session was opened without retries.
        EXPECT_EQ(session->lastFailure(), (FailedRead{OBJECT_BINARY_INPUT, 3000253, TimedOut{kTimeout, 1}}));
    }
}

TEST_F(BacnetIpClientTest, RefusalsAndValuesOfAnotherTypeEndTheWaitWithTheirCause) {
    struct Case {
        const char* name;
        std::function<Bytes(const SentRequest&)> answer;
        ReadFailure cause;
    };
    // Each of these belongs to the request in flight, so it ends the wait at once with its own
    // cause, where the answers in kWrongAnswers leave it running.
    const Case cases[] = {
        {"error", [](const SentRequest& r) { return bacnet::test::errorDatagram(r.invokeId, 12); },
         ErrorAnswered{{bacnet::ErrorClass::Object, bacnet::ErrorCode::UnknownObject}}},
        {"reject", [](const SentRequest& r) { return bacnet::test::rejectDatagram(r.invokeId); },
         Rejected{bacnet::RejectReason::UnrecognizedService}},
        {"abort", [](const SentRequest& r) { return bacnet::test::abortDatagram(r.invokeId, true); },
         Aborted{bacnet::AbortReason::SegmentationNotSupported}},
        {"string",
         [](const SentRequest& r) {
             return ackDatagram(r.invokeId, r.request, bacnet::CharacterString{"on"});
         },
         WrongValueType{bacnet::ApplicationTag::CharacterString}},
        {"unsigned",
         [](const SentRequest& r) { return ackDatagram(r.invokeId, r.request, bacnet::Unsigned{1}); },
         WrongValueType{bacnet::ApplicationTag::UnsignedInteger}},
        // The request's own ACK, its closing tag cut behind a consistent
        // BVLC length: the value is what does not decode.
        {"undecodable value",
         [](const SentRequest& r) {
             auto datagram = ackDatagram(r.invokeId, r.request, bacnet::Enumerated{1});
             datagram.resize(datagram.size() - 1);
             // The low octet of the BVLC length has to follow the cut. With a stale length the
             // datagram would be dropped, as in "cut ACK in transit", and the wait would end in a
             // time-out.
             datagram[3] = static_cast<std::uint8_t>(datagram.size());
             return datagram;
         },
         UndecodableValue{}},
        {"a list of values",
         [](const SentRequest& r) {
             auto datagram = ackDatagram(r.invokeId, r.request, bacnet::Enumerated{1});
             // A second Enumerated before the closing tag.
             datagram.insert(datagram.end() - 1, {0x91, 0x00});
             // The two inserted octets have to be counted too, so that the list of values is the
             // only thing wrong with this ACK.
             datagram[3] = static_cast<std::uint8_t>(datagram.size());
             return datagram;
         },
         UndecodableValue{}},
    };
    auto session = openSession(kPatience);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sendFirstBinaryInput(*session));
        link->deliver(kEquipment, c.answer(lastRequest()));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(session->receive(), std::nullopt);
        // Together with the cause below, this shows that the answer ended the wait and not the
        // clock.
        EXPECT_LT(std::chrono::steady_clock::now() - started, kPatience);
        EXPECT_EQ(session->lastFailure(), (FailedRead{OBJECT_BINARY_INPUT, 3000253, c.cause}));
    }
}

TEST_F(BacnetIpClientTest, NamesAreReadAsStringsAndNoPresentValueIsOne) {
    auto session = openSession(kPatience);
    answerEveryRequestWith(bacnet::CharacterString{"sim"});
    ASSERT_TRUE(session->sendReadProperty(OBJECT_DEVICE, 1234, PROP_MODEL_NAME, BACNET_ARRAY_ALL));
    // receiveValue() hands over the decoded value with its type, so a string is a success here.
    EXPECT_EQ(session->receiveValue(), bacnet::ApplicationValue{bacnet::CharacterString{"sim"}});
    EXPECT_EQ(session->lastFailure(), std::nullopt);

    ASSERT_TRUE(session->sendReadProperty(OBJECT_DEVICE, 1234, PROP_MODEL_NAME, BACNET_ARRAY_ALL));
    // The same answer read through receive() fails, because a string has no raw bits to give.
    EXPECT_EQ(session->receive(), std::nullopt);
    EXPECT_EQ(session->lastFailure(),
              (FailedRead{OBJECT_DEVICE, 1234, WrongValueType{bacnet::ApplicationTag::CharacterString}}));
}

TEST_F(BacnetIpClientTest, LateAndDuplicateAnswersAreDropped) {
    // The time-out is short because two of the three waits in this test are meant to run out.
    auto session = openSession(20ms);
    ASSERT_TRUE(sendFirstBinaryInput(*session));
    const SentRequest timedOut = lastRequest();
    EXPECT_EQ(session->receive(), std::nullopt);

    ASSERT_TRUE(sendFirstBinaryInput(*session));
    const SentRequest current = lastRequest();
    // The late answer equals a current one in everything but the invoke ID, so the new request
    // must not reuse the old ID.
    EXPECT_NE(current.invokeId, timedOut.invokeId);
    // The three answers carry different values, so the result names the one that was taken: 7 for
    // the late one, 1 for the genuine one, 0 for the duplicate.
    link->deliver(kEquipment, ackDatagram(timedOut.invokeId, timedOut.request, bacnet::Enumerated{7}));
    link->deliver(kEquipment, ackDatagram(current.invokeId, current.request, bacnet::Enumerated{1}));
    link->deliver(kEquipment, ackDatagram(current.invokeId, current.request, bacnet::Enumerated{0}));
    EXPECT_EQ(session->receive(), 1u);

    // The duplicate arriving after the wait ended belongs to no request.
    ASSERT_TRUE(sendFirstBinaryInput(*session));
    // Carries the invoke ID of the request before, so the new request stays unanswered and its
    // wait runs out.
    link->deliver(kEquipment, ackDatagram(current.invokeId, current.request, bacnet::Enumerated{0}));
    EXPECT_EQ(session->receive(), std::nullopt);
}

TEST_F(BacnetIpClientTest, InvokeIdsCountPerPeerAndWrapAfter255) {
    answerEveryRequestWith(bacnet::Enumerated{1});
    auto session = openSession(kPatience);
    std::vector<int> invokeIds;
    // 258 requests use all 256 invoke IDs and two more, so the request at index 256 is back at 0
    // and the one at 257 has 1. Each is answered before the next goes out, which frees its ID in
    // time for the second use.
    for (int i = 0; i < 258; ++i) {
        ASSERT_TRUE(sendFirstBinaryInput(*session));
        invokeIds.push_back(lastRequest().invokeId);
        ASSERT_EQ(session->receive(), 1u);
    }
    EXPECT_EQ(invokeIds[0], 0);
    EXPECT_EQ(invokeIds[255], 255);
    EXPECT_EQ(invokeIds[256], 0);
    EXPECT_EQ(invokeIds[257], 1);

    // A new session to the same peer goes on counting; another peer starts at 0.
    auto sameEquipment = openSession(kPatience);
    ASSERT_TRUE(sendFirstBinaryInput(*sameEquipment));
    EXPECT_EQ(lastRequest().invokeId, 2);
    // The same address with another port counts as another peer and has a counter of its own.
    auto otherEquipment = openSession(kPatience, Ipv4Endpoint{kEquipment.address, 47809});
    ASSERT_TRUE(sendFirstBinaryInput(*otherEquipment));
    EXPECT_EQ(lastRequest().invokeId, 0);
}

TEST_F(BacnetIpClientTest, InvokeIdsInFlightAreSkipped) {
    auto waiting = openSession(kPatience);
    // This request is left unanswered, so its invoke ID 0 stays taken while the other session goes
    // once round the counter.
    ASSERT_TRUE(sendFirstBinaryInput(*waiting));
    const SentRequest held = lastRequest();
    ASSERT_EQ(held.invokeId, 0);

    answerEveryRequestWith(bacnet::Enumerated{0});
    auto busy = openSession(kPatience);
    // Uses up 1 to 255. The next ID in turn would be 0, but that one is still in flight, so the
    // request after the loop gets 1.
    for (int i = 1; i <= 255; ++i) {
        ASSERT_TRUE(sendFirstBinaryInput(*busy));
        ASSERT_EQ(lastRequest().invokeId, i);
        ASSERT_EQ(busy->receive(), 0u);
    }
    ASSERT_TRUE(sendFirstBinaryInput(*busy));
    EXPECT_EQ(lastRequest().invokeId, 1);
    EXPECT_EQ(busy->receive(), 0u);

    // Removes the automatic answers, so that the waiting session can only be served by the
    // delivery below.
    link->setPeer(nullptr);
    link->deliver(kEquipment, ackDatagram(held.invokeId, held.request, bacnet::Enumerated{1}));
    EXPECT_EQ(waiting->receive(), 1u);
}

TEST_F(BacnetIpClientTest, NoRequestGoesOutWhileAll256InvokeIdsAreInFlight) {
    std::vector<std::unique_ptr<BacnetIpSession>> sessions;
    // One request per session and no receive(), so that each one keeps its invoke ID until all 256
    // are taken.
    for (int i = 0; i < 256; ++i) {
        sessions.push_back(openSession(kPatience));
        ASSERT_TRUE(sendFirstBinaryInput(*sessions.back()));
    }
    auto oneTooMany = openSession(kPatience);
    // Sending fails at once instead of waiting for a free ID, and nothing reaches the link.
    EXPECT_FALSE(sendFirstBinaryInput(*oneTooMany));
    EXPECT_EQ(oneTooMany->lastFailure(), (FailedRead{OBJECT_BINARY_INPUT, 3000253,
                                                     SendFailed{"all 256 invoke IDs of the peer in use"}}));
    EXPECT_EQ(link->sent().size(), 256u);
    // Destroying a session gives back the ID of its request in flight. The first session held 0,
    // so that is the only one the next request can get.
    sessions.front().reset();
    EXPECT_TRUE(sendFirstBinaryInput(*oneTooMany));
    EXPECT_EQ(lastRequest().invokeId, 0);
}

TEST_F(BacnetIpClientTest, SessionsToTwoPeersGetTheirOwnAnswers) {
    auto first = openSession(kPatience);
    auto second = openSession(kPatience, kOtherEquipment);
    ASSERT_TRUE(sendFirstBinaryInput(*first));
    const SentRequest toFirst = lastRequest();
    ASSERT_TRUE(sendFirstBinaryInput(*second));
    const SentRequest toSecond = lastRequest();
    // Each peer has its own invoke IDs, so both requests carry the same one.
    ASSERT_EQ(toFirst.invokeId, toSecond.invokeId);
    // Delivered in the opposite order of sending. Both answers carry the same invoke ID, so only
    // the sender's address can lead them to the right session.
    link->deliver(kOtherEquipment, ackDatagram(toSecond.invokeId, toSecond.request, bacnet::Enumerated{2}));
    link->deliver(kEquipment, ackDatagram(toFirst.invokeId, toFirst.request, bacnet::Enumerated{1}));
    EXPECT_EQ(first->receive(), 1u);
    EXPECT_EQ(second->receive(), 2u);
}

TEST_F(BacnetIpClientTest, TenThousandSessionsShareOneTransport) {
    constexpr int kDevices = 10000;
    std::vector<std::unique_ptr<BacnetIpSession>> sessions;
    for (int i = 0; i < kDevices; ++i) {
        sessions.push_back(
            openSession(kPatience, Ipv4Endpoint{0x0A000000u + static_cast<std::uint32_t>(i), 47808}));
        ASSERT_TRUE(sendFirstBinaryInput(*sessions.back()));
    }
    const auto sent = link->sent();
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kDevices));
    // Delivered last to first, each with its peer's number as the value, so an answer given to the
    // wrong session shows up as a wrong number.
    for (int i = kDevices - 1; i >= 0; --i) {
        const auto request = bacnet::test::readSentRequest(sent[i].bytes);
        ASSERT_TRUE(request);
        link->deliver(sent[i].to, ackDatagram(request->invokeId, request->request,
                                              bacnet::Enumerated{static_cast<std::uint32_t>(i)}));
    }
    for (int i = 0; i < kDevices; ++i) {
        ASSERT_EQ(sessions[i]->receive(), static_cast<std::uint32_t>(i)) << i;
    }
}

TEST_F(BacnetIpClientTest, SessionsWaitingAtOnceEachGetTheirOwnAnswer) {
    // Answers delivered in reverse, from as many peers as sessions, must
    // each reach their own waiting session, whichever thread receives them.
    constexpr int kDevices = 32;
    std::vector<std::unique_ptr<BacnetIpSession>> sessions;
    for (int i = 0; i < kDevices; ++i) {
        sessions.push_back(
            openSession(kPatience, Ipv4Endpoint{0x0A000000u + static_cast<std::uint32_t>(i), 47808}));
    }
    // Sized before any thread starts, so that no element moves; each thread writes only its own,
    // and they are read after the join.
    std::vector<std::optional<std::uint32_t>> answers(kDevices);
    std::vector<std::thread> devices;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < kDevices; ++i) {
            ASSERT_TRUE(sendFirstBinaryInput(*sessions[i]));
        }
        const auto sent = link->sent();
        for (int i = 0; i < kDevices; ++i) {
            devices.emplace_back([&, i] { answers[i] = sessions[i]->receive(); });
        }
        for (int i = kDevices - 1; i >= 0; --i) {
            // Earlier rounds stay in the list, so this round's requests are its last 32 entries:
            // with 64 sent, device 5 is at 64 - 32 + 5 = 37.
            const auto request = bacnet::test::readSentRequest(sent[sent.size() - kDevices + i].bytes);
            ASSERT_TRUE(request);
            link->deliver(Ipv4Endpoint{0x0A000000u + static_cast<std::uint32_t>(i), 47808},
                          ackDatagram(request->invokeId, request->request,
                                      bacnet::Enumerated{static_cast<std::uint32_t>(round * kDevices + i)}));
        }
        for (auto& device : devices) {
            device.join();
        }
        // The threads are joined and cannot be joined again, so the list has to be emptied before
        // the next round fills it.
        devices.clear();
        for (int i = 0; i < kDevices; ++i) {
            // The expected value is unique over all rounds, 67 for device 3 in round 2, so an
            // answer left from an earlier round cannot pass for the current one.
            ASSERT_EQ(answers[i], static_cast<std::uint32_t>(round * kDevices + i))
                << "round " << round << ", " << i;
        }
    }
}

TEST_F(BacnetIpClientTest, RequestsThatCannotGoOutAreRefused) {
    auto session = openSession(kPatience);
    EXPECT_FALSE(session->sendReadProperty(OBJECT_BINARY_INPUT, bacnet::kMaxObjectInstance + 1,
                                           PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    // An object type has 10 bits on the wire, so 1024 is the first number that does not fit.
    EXPECT_FALSE(session->sendReadProperty(static_cast<BACnetObjectType>(1024), 1, PROP_PRESENT_VALUE,
                                           BACNET_ARRAY_ALL));
    // A property identifier has 22 bits, so 0x400000 is the first one out of range. This is also
    // the attempt that lastFailure() reports below, with instance 1.
    EXPECT_FALSE(session->sendReadProperty(OBJECT_BINARY_INPUT, 1, static_cast<BACNET_PROPERTY_ID>(0x400000),
                                           BACNET_ARRAY_ALL));
    EXPECT_TRUE(link->sent().empty());

    EXPECT_EQ(session->lastFailure(),
              (FailedRead{OBJECT_BINARY_INPUT, 1, SendFailed{"object or property out of range"}}));

    // The request itself is valid now, and only the link refuses it.
    link->failSends(true);
    EXPECT_FALSE(sendFirstBinaryInput(*session));
    const auto started = std::chrono::steady_clock::now();
    // A request that did not go out leaves nothing to wait for, so receive() returns early and
    // keeps the cause of the failed send.
    EXPECT_EQ(session->receive(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPatience);
    EXPECT_EQ(session->lastFailure(), (FailedRead{OBJECT_BINARY_INPUT, 3000253, SendFailed{"link down"}}));
}

TEST_F(BacnetIpClientTest, ReceiveWithoutARequestReturnsNothingAtOnce) {
    auto session = openSession(kPatience);
    const auto started = std::chrono::steady_clock::now();
    // The session has a time-out of 30 s, which must not be spent when no request is in flight.
    EXPECT_EQ(session->receive(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPatience);
}

// However one session's wait ends, another session waiting at the same
// time still gets its answer when it comes afterwards.
TEST_F(BacnetIpClientTest, HowAWaitEndsLeavesTheOtherWaitingSessionItsAnswer) {
    enum class End { OwnAnswer, TimeOut, Cancel };
    const struct {
        const char* name;
        End end;
        std::optional<std::uint32_t> first;
        std::optional<ReadFailure> cause;
    } cases[] = {
        {"its own answer", End::OwnAnswer, 1, std::nullopt},
        {"its time-out", End::TimeOut, std::nullopt, TimedOut{50ms, 1}},
        {"cancel", End::Cancel, std::nullopt, Cancelled{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the time-out row gets a short wait. In the other rows the first session must be
        // ended by its answer or by cancel().
        auto first = openSession(c.end == End::TimeOut ? 50ms : kPatience);
        auto second = openSession(kPatience, kOtherEquipment);
        ASSERT_TRUE(sendFirstBinaryInput(*first));
        const SentRequest toFirst = lastRequest();
        ASSERT_TRUE(sendFirstBinaryInput(*second));
        const SentRequest toSecond = lastRequest();

        const auto started = std::chrono::steady_clock::now();
        // Starts with a value that no row expects, so that an empty result must have been written
        // by receive().
        std::optional<std::uint32_t> firstGot{0xDEAD};
        std::optional<std::uint32_t> secondGot;
        std::thread firstDevice([&] { firstGot = first->receive(); });
        std::thread secondDevice([&] { secondGot = second->receive(); });
        // Both wait (or will), and the first one's wait ends first.
        std::this_thread::sleep_for(20ms);
        // The time-out row needs no action, since its 50 ms run out by themselves, well after the
        // 20 ms pause above.
        if (c.end == End::OwnAnswer) {
            link->deliver(kEquipment, ackDatagram(toFirst.invokeId, toFirst.request, bacnet::Enumerated{1}));
        } else if (c.end == End::Cancel) {
            first->cancel();
        }
        firstDevice.join();
        EXPECT_EQ(firstGot, c.first);
        if (c.cause) {
            EXPECT_EQ(first->lastFailure(), (FailedRead{OBJECT_BINARY_INPUT, 3000253, *c.cause}));
        } else {
            EXPECT_EQ(first->lastFailure(), std::nullopt);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, kPatience);

        // Delivered only after the first thread has gone, so the second session must be able to
        // receive without any help from the first one's wait.
        link->deliver(kOtherEquipment,
                      ackDatagram(toSecond.invokeId, toSecond.request, bacnet::Enumerated{2}));
        secondDevice.join();
        EXPECT_EQ(secondGot, 2u);
        if (c.end == End::Cancel) {
            // A cancelled session is closing: it sends nothing more.
            const std::size_t sentBefore = link->sent().size();
            // Cancelling is permanent: a later request is refused with the same cause, and
            // receive() has nothing to wait for.
            EXPECT_FALSE(sendFirstBinaryInput(*first));
            EXPECT_EQ(first->lastFailure(), (FailedRead{OBJECT_BINARY_INPUT, 3000253, Cancelled{}}));
            EXPECT_EQ(first->receive(), std::nullopt);
            EXPECT_EQ(link->sent().size(), sentBefore);
        }
    }
}

TEST_F(BacnetIpClientTest, SessionDestroyedWithARequestInFlightDropsItsAnswer) {
    auto session = openSession(kPatience);
    ASSERT_TRUE(sendFirstBinaryInput(*session));
    const SentRequest orphan = lastRequest();
    session.reset();
    // No session is left for this answer. It must neither fail nor turn up in the session opened
    // next.
    link->deliver(kEquipment, ackDatagram(orphan.invokeId, orphan.request, bacnet::Enumerated{1}));

    auto next = openSession(kPatience);
    answerEveryRequestWith(bacnet::Enumerated{0});
    ASSERT_TRUE(sendFirstBinaryInput(*next));
    // The destroyed session's ID is free again, but the counter goes on, so the next request does
    // not take it at once. A late answer therefore cannot match it.
    EXPECT_NE(lastRequest().invokeId, orphan.invokeId);
    EXPECT_EQ(next->receive(), 0u);
}

TEST_F(BacnetIpClientTest, OpensSessionsOnlyForOneStationsAddress) {
    EXPECT_NE(client.openSession(std::string("192.168.1.10"), 100ms, 0), nullptr);
    EXPECT_NE(client.openSession(std::string("192.168.1.10:47809"), 100ms, 0), nullptr);
    // In turn: nothing at all, a colon without a port, port 0, the unspecified address, the
    // broadcast address and a host name, which is not looked up.
    for (const char* address :
         {"", "192.168.1.10:", "192.168.1.10:0", "0.0.0.0", "255.255.255.255", "host:47808"}) {
        EXPECT_EQ(client.openSession(std::string(address), 100ms, 0), nullptr) << address;
    }
}

TEST_F(BacnetIpClientTest, StringAddressWithoutPortTalksToPort47808) {
    // This overload takes the address as text and the timing as separate values, and the session
    // is used here through the BacnetSession interface.
    std::unique_ptr<BacnetSession> session = client.openSession(std::string("192.168.1.10"), kPatience, 0);
    ASSERT_NE(session, nullptr);
    answerEveryRequestWith(bacnet::Enumerated{1});
    ASSERT_TRUE(
        session->sendReadProperty(OBJECT_BINARY_INPUT, 3000253, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    EXPECT_EQ(link->sent().back().to, kEquipment);
    EXPECT_EQ(session->receive(), 1u);
}

// Equipment that sees every copy of a request and answers some of them:
// `answer` gets the request and which copy it is (0 for the first), and
// gives the datagram to send back, or nothing for a lost copy.
using CopyScript = std::function<std::optional<Bytes>(const SentRequest&, int copy)>;

TEST_F(BacnetIpClientTest, TimedOutTriesAreSentAgainUntilAnAnswerOrTheLastTry) {
    constexpr auto kTimeout = 30ms;
    const auto lost = [](const SentRequest&, int) { return std::optional<Bytes>(); };
    // `copies` is how often the request must appear on the link. If nothing answers, that is the
    // retries plus one, 3 giving 4, the same count TimedOut reports; a final answer to the first
    // copy makes it 1.
    const struct {
        const char* name;
        unsigned retries;
        CopyScript answer;
        std::optional<std::uint32_t> value;
        std::optional<ReadFailure> cause;
        int copies;
    } cases[] = {
        {"first copy lost, second answered", 3,
         [](const SentRequest& r, int copy) {
             return copy == 0
                        ? std::nullopt
                        : std::optional<Bytes>(ackDatagram(r.invokeId, r.request, bacnet::Enumerated{1}));
         },
         1, std::nullopt, 2},
        {"every copy lost, 3 retries", 3, lost, std::nullopt, TimedOut{kTimeout, 4}, 4},
        {"every copy lost, no retry", 0, lost, std::nullopt, TimedOut{kTimeout, 1}, 1},
        {"an Error is final", 3,
         [](const SentRequest& r, int) {
             return std::optional<Bytes>(bacnet::test::errorDatagram(r.invokeId, 12));
         },
         std::nullopt, ErrorAnswered{{bacnet::ErrorClass::Object, bacnet::ErrorCode::UnknownObject}}, 1},
        {"a Reject is final", 3,
         [](const SentRequest& r, int) {
             return std::optional<Bytes>(bacnet::test::rejectDatagram(r.invokeId));
         },
         std::nullopt, Rejected{bacnet::RejectReason::UnrecognizedService}, 1},
        {"a wrong value type is final", 3,
         [](const SentRequest& r, int) {
             return std::optional<Bytes>(ackDatagram(r.invokeId, r.request, bacnet::Real{1.0f}));
         },
         std::nullopt, WrongValueType{bacnet::ApplicationTag::Real}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These hide the fixture's link and client, so that sent() counts the copies of this row
        // alone.
        auto link = std::make_shared<InMemoryTransport>(kLocal);
        BacnetIpClient client{link};
        int copies = 0;
        link->setPeer([&](const SentDatagram& sent) {
            const auto request = bacnet::test::readSentRequest(sent.bytes);
            ASSERT_TRUE(request);
            // The counter is raised after its value is passed on, so the script sees 0 for the
            // first copy.
            if (const auto answer = c.answer(*request, copies++)) {
                link->deliver(sent.to, sent.from, *answer);
            }
        });
        auto session = client.openSession(kEquipment, ApduTiming{kTimeout, c.retries});
        ASSERT_TRUE(sendFirstBinaryInput(*session));
        EXPECT_EQ(session->receive(), c.value);
        if (c.cause) {
            EXPECT_EQ(session->lastFailure(), (FailedRead{OBJECT_BINARY_INPUT, 3000253, *c.cause}));
        } else {
            EXPECT_EQ(session->lastFailure(), std::nullopt);
        }
        // Every try is the same request, invoke ID and all.
        const auto sent = link->sent();
        ASSERT_EQ(sent.size(), static_cast<std::size_t>(c.copies));
        for (const SentDatagram& copy : sent) {
            // The invoke ID must stay the same over the tries, or an answer to an earlier copy
            // could no longer be matched.
            EXPECT_EQ(copy.bytes, sent.front().bytes);
        }
    }
}

TEST_F(BacnetIpClientTest, AnswerToAnEarlierCopyEndsTheWaitAndItsDuplicateIsDropped) {
    // The answer to the first copy comes late, after the second copy went
    // out; the second copy is answered as well.
    std::vector<SentDatagram> copies;
    link->setPeer([&](const SentDatagram& sent) {
        copies.push_back(sent);
        // Nothing happens on the first copy. The second one sets off both answers, 1 standing for
        // the late one and 0 for the duplicate; as all copies are alike, both answers match the
        // request.
        if (copies.size() != 2) {
            return;
        }
        const auto request = bacnet::test::readSentRequest(sent.bytes);
        link->deliver(sent.to, sent.from,
                      ackDatagram(request->invokeId, request->request, bacnet::Enumerated{1}));
        link->deliver(sent.to, sent.from,
                      ackDatagram(request->invokeId, request->request, bacnet::Enumerated{0}));
    });
    auto session = openSession(30ms, kEquipment, 3);
    ASSERT_TRUE(sendFirstBinaryInput(*session));
    EXPECT_EQ(session->receive(), 1u);
    // Three retries were allowed, but the answer stops the sending after the second copy.
    ASSERT_EQ(copies.size(), 2u);

    // The duplicate still waits on the session's channel; the next request
    // has another invoke ID, so it answers nothing.
    answerEveryRequestWith(bacnet::Enumerated{5});
    ASSERT_TRUE(
        session->sendReadProperty(OBJECT_BINARY_INPUT, 3000254, PROP_PRESENT_VALUE, BACNET_ARRAY_ALL));
    // A leftover duplicate would give 0 here, so 5 shows that it was passed over.
    EXPECT_EQ(session->receive(), 5u);
}

TEST_F(BacnetIpClientTest, TwoSessionsOfOneEquipmentSendFromTheirOwnPortsAndGetTheirOwnAnswers) {
    auto first = openSession(kPatience);
    auto second = openSession(kPatience);
    // The first session to a peer uses the host's own port. While it is open, a second one to the
    // same peer needs another port, which lets the two be told apart by destination.
    EXPECT_EQ(first->localEndpoint(), kLocal);
    EXPECT_EQ(second->localEndpoint().address, kLocal.address);
    EXPECT_NE(second->localEndpoint().port, kLocal.port);

    ASSERT_TRUE(sendFirstBinaryInput(*first));
    const SentDatagram toFirst = link->sent().back();
    ASSERT_TRUE(sendFirstBinaryInput(*second));
    const SentDatagram toSecond = link->sent().back();
    EXPECT_EQ(toFirst.from, kLocal);
    EXPECT_EQ(toSecond.from, second->localEndpoint());
    const auto firstRequest = bacnet::test::readSentRequest(toFirst.bytes);
    const auto secondRequest = bacnet::test::readSentRequest(toSecond.bytes);
    // One counter per equipment: the two requests in flight differ.
    ASSERT_NE(firstRequest->invokeId, secondRequest->invokeId);
    // The destination has to be given here, because both answers come from the same sender. They
    // are delivered in the opposite order of the requests.
    link->deliver(kEquipment, toSecond.from,
                  ackDatagram(secondRequest->invokeId, secondRequest->request, bacnet::Enumerated{2}));
    link->deliver(kEquipment, toFirst.from,
                  ackDatagram(firstRequest->invokeId, firstRequest->request, bacnet::Enumerated{1}));
    EXPECT_EQ(first->receive(), 1u);
    EXPECT_EQ(second->receive(), 2u);

    // Once the first is gone, the next session takes the host's port.
    first.reset();
    // The second session is still open and keeps its own port, so the host's port is free for the
    // new one.
    EXPECT_EQ(openSession(kPatience)->localEndpoint(), kLocal);
}

}  // namespace
}  // namespace standin
