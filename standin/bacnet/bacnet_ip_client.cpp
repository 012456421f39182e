/*
 * Reads BACnet properties from peers, one request at a time per session. A send encodes the
 * request under an invoke ID from the shared transaction table and hands it to the transport. The
 * transport's callback feeds incoming datagrams to that same table, where the session's receive
 * waits for its outcome. A receive uses up the request, so each one needs a successful send before
 * it. Failures of either step are kept in lastFailure_, which the next successful send clears.
 */
#include "standin/bacnet/bacnet_ip_client.h"

#include <algorithm>
#include <array>

#include "standin/bacnet/bvlc.h"
#include "standin/bacnet/datagram.h"
#include "standin/bacnet/npdu.h"
#include "standin/bacnet/read_property.h"

namespace standin {

// Shared by the client and its sessions, so a session keeps the transport and the table alive
// after the client is gone.
struct BacnetIpLink {
    // The parameter hides the member of the same name and is empty after the move, hence
    // this->transport in the body.
    explicit BacnetIpLink(std::shared_ptr<DatagramTransport> transport)
        : transport(std::move(transport)), table(std::make_shared<TransactionTable>()) {
        // The receiving threads hold a share of the table: a transport that
        // outlives the client (a test's, say) never calls into a table gone.
        this->transport->receive([table = table](const Ipv4Endpoint& from, bacnet::ConstBytes datagram) {
            table->deliver(from, datagram);
        });
    }

    const std::shared_ptr<DatagramTransport> transport;
    const std::shared_ptr<TransactionTable> table;
    // Must stay declared after table: members are initialised in declaration order, and this one
    // dereferences it.
    TransactionTable& transactions = *table;
};

namespace {

// A ReadProperty request datagram: well under the smallest APDU limit.
constexpr std::size_t kRequestDatagramCapacity = 64;

std::optional<bacnet::ReadPropertyRequest> makeRequest(BACnetObjectType objectType, std::uint32_t instance,
                                                       BACNET_PROPERTY_ID property,
                                                       std::uint32_t arrayIndex) {
    const bacnet::ObjectId object{objectType, instance};
    if (!bacnet::isEncodable(object) || property > bacnet::kMaxPropertyIdentifier) return std::nullopt;
    std::optional<std::uint32_t> index;
    // BACNET_ARRAY_ALL asks for the whole property, so the request carries no index at all; index
    // 0 is passed on as a real index.
    if (arrayIndex != BACNET_ARRAY_ALL) index = arrayIndex;
    return bacnet::ReadPropertyRequest{object, property, index};
}

}  // namespace

BacnetIpSession::BacnetIpSession(std::shared_ptr<BacnetIpLink> link, const Ipv4Endpoint& peer,
                                 std::chrono::milliseconds apduTimeout)
    : link_(std::move(link)), peer_(peer), apduTimeout_(apduTimeout), transaction_(peer) {}

// Tells the table while transaction_ still exists, since members are destroyed only after this
// body.
BacnetIpSession::~BacnetIpSession() {
    link_->transactions.end(transaction_);
}

bool BacnetIpSession::sendReadProperty(BACnetObjectType objectType, std::uint32_t instance,
                                       BACNET_PROPERTY_ID property, std::uint32_t arrayIndex) {
    // Forgetting the earlier request first means that a receive after a failed send returns at
    // once and leaves this failure in place.
    requested_.reset();
    const auto failed = [&](std::string reason) {
        lastFailure_ = FailedRead{objectType, instance, SendFailed{std::move(reason)}};
        return false;
    };
    const auto request = makeRequest(objectType, instance, property, arrayIndex);
    if (!request) return failed("object or property out of range");
    // The transaction begins before the send because the request needs its invoke ID and an answer
    // may arrive as soon as the datagram is out.
    const auto invokeId = link_->transactions.begin(transaction_, *request);
    if (!invokeId) {
        // No ID has two causes: a closed transaction is reported as Cancelled, any other as a
        // shortage of IDs.
        if (!link_->transactions.closed(transaction_)) return failed("all 256 invoke IDs of the peer in use");
        lastFailure_ = FailedRead{objectType, instance, Cancelled{}};
        return false;
    }

    std::array<std::uint8_t, kRequestDatagramCapacity> apdu{};
    std::array<std::uint8_t, kRequestDatagramCapacity> datagram{};
    const std::size_t apduLength = bacnet::encodeReadPropertyRequestApdu(
        bacnet::MutableBytes{apdu.data(), apdu.size()}, *invokeId, *request);
    bacnet::Npdu npdu;
    npdu.expectingReply = true;
    const std::size_t datagramLength = bacnet::encodeDatagram(
        bacnet::MutableBytes{datagram.data(), datagram.size()}, bacnet::BvlcFunction::OriginalUnicastNpdu,
        npdu, bacnet::ConstBytes{apdu.data(), apduLength});
    // A length of 0 from either encoder counts as a failed send, and nothing goes to the
    // transport.
    const SendResult sent =
        apduLength == 0 || datagramLength == 0
            ? SendResult{"request does not fit its datagram"}
            : link_->transport->send(peer_, bacnet::ConstBytes{datagram.data(), datagramLength});
    if (!sent) {
        // No receive will wait for this request, so its transaction ends here.
        link_->transactions.end(transaction_);
        return failed(sent.failure);
    }
    requested_ = request->object;
    lastFailure_.reset();
    return true;
}

std::optional<bacnet::ApplicationValue> BacnetIpSession::receiveValue() {
    // Nothing went out: the send's failure stands.
    if (!requested_) return std::nullopt;
    const bacnet::ObjectId object = *requested_;
    // Cleared before the wait, so a second receive without a new send returns empty immediately.
    requested_.reset();
    // A negative timeout counts as zero: -5 ms gives a deadline of now.
    const auto deadline =
        std::chrono::steady_clock::now() + std::max(apduTimeout_, std::chrono::milliseconds(0));
    const auto outcome = link_->transactions.await(transaction_, deadline);
    if (!outcome) {
        // The wait ends early only by cancel().
        lastFailure_ = FailedRead{object.type, object.instance, Cancelled{}};
        // The clock decides between the two causes, so a cancel noticed only after the deadline is
        // reported as a timeout.
        if (std::chrono::steady_clock::now() >= deadline) lastFailure_->cause = TimedOut{apduTimeout_};
        return std::nullopt;
    }
    if (const auto* failure = std::get_if<ReadFailure>(&*outcome)) {
        lastFailure_ = FailedRead{object.type, object.instance, *failure};
        return std::nullopt;
    }
    return std::get<bacnet::ApplicationValue>(*outcome);
}

std::optional<std::uint32_t> BacnetIpSession::receive() {
    // Copied first because receiveValue clears requested_, and the failure below still has to name
    // the object.
    const bacnet::ObjectId object = requested_.value_or(bacnet::ObjectId{});
    const auto value = receiveValue();
    if (!value) return std::nullopt;
    const auto bits = presentValueBits(*value);
    // A value that is no present value, such as a name asked for here.
    if (!bits) {
        lastFailure_ =
            FailedRead{object.type, object.instance, WrongValueType{bacnet::applicationTagOf(*value)}};
    }
    return bits;
}

// Ends a wait in receiveValue early; a later send that gets no ID then reports Cancelled too.
void BacnetIpSession::cancel() {
    link_->transactions.close(transaction_);
}

BacnetIpClient::BacnetIpClient(std::shared_ptr<DatagramTransport> transport)
    : link_(std::make_shared<BacnetIpLink>(std::move(transport))) {}

BacnetIpClient::~BacnetIpClient() = default;

std::unique_ptr<BacnetSession> BacnetIpClient::openSession(const std::string& address,
                                                           std::chrono::milliseconds apduTimeout) {
    const auto peer = parseIpv4Endpoint(address, bacnet::kBacnetIpDefaultPort);
    if (!peer) return nullptr;
    return openSession(*peer, apduTimeout);
}

std::unique_ptr<BacnetIpSession> BacnetIpClient::openSession(const Ipv4Endpoint& peer,
                                                             std::chrono::milliseconds apduTimeout) {
    // Both overloads pass through this check, so a parsed address that is not a unicast peer also
    // gives null.
    if (!isUnicastPeer(peer)) return nullptr;
    return std::make_unique<BacnetIpSession>(link_, peer, apduTimeout);
}

}  // namespace standin
