/*
 * Turns a property read into a datagram, sends it over the session's channel and checks what comes
 * back against the request. A read is a pair of calls on the device's thread: sendReadProperty()
 * takes an invoke ID from the peer table shared through the link, encodes and sends; receive() or
 * receiveValue() then waits, resends and gives the ID back. inFlight_ ties the two together and
 * marks that the session holds an ID. A failed read comes back as false or an empty optional, with
 * its cause in lastFailure_.
 */
#include "standin/bacnet/client/bacnet_ip_client.h"

#include <algorithm>

#include "standin/bacnet/client/peer_table.h"
#include "standin/bacnet/codec/bvlc.h"
#include "standin/bacnet/codec/datagram.h"
#include "standin/bacnet/codec/npdu.h"
#include "standin/bacnet/codec/read_property.h"

namespace standin {

struct BacnetIpLink {
    // The parameter hides the member of the same name and is moved from, so the body goes through
    // this->transport. The callback captures the handler, not the link, so the receiving thread
    // holds no pointer into a link that may be going away.
    BacnetIpLink(std::shared_ptr<DatagramTransport> transport, DatagramHandler unclaimed)
        : transport(std::move(transport)) {
        // The host's port is read at all times, so nothing that comes there
        // waits in its queue.
        this->transport->receive(
            [unclaimed = std::move(unclaimed)](const Ipv4Endpoint& from, bacnet::ConstBytes datagram) {
                // Calling an empty std::function throws std::bad_function_call, here on the
                // receiving thread.
                if (unclaimed) {
                    unclaimed(from, datagram);
                }
            });
    }

    const std::shared_ptr<DatagramTransport> transport;
    PeerTable peers;
};

namespace {

// Larger than any BACnet/IP datagram (1476 octets of APDU plus headers); a
// longer one comes in cut and fails its BVLC length check.
constexpr std::size_t kAnswerCapacity = 2048;

std::optional<bacnet::ReadPropertyRequest> makeRequest(BACnetObjectType objectType, std::uint32_t instance,
                                                       BACNET_PROPERTY_ID property,
                                                       std::uint32_t arrayIndex) {
    const bacnet::ObjectId object{objectType, instance};
    if (!bacnet::isEncodable(object) || property > bacnet::kMaxPropertyIdentifier) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> index;
    // BACNET_ARRAY_ALL becomes no index, which asks for the whole property. An index of 0 stays an
    // index: BACnet answers it with the array's length.
    if (arrayIndex != BACNET_ARRAY_ALL) {
        index = arrayIndex;
    }
    return bacnet::ReadPropertyRequest{object, property, index};
}

// The request as its datagram; 0 when it does not fit.
std::size_t encodeRequest(bacnet::MutableBytes out, std::uint8_t invokeId,
                          const bacnet::ReadPropertyRequest& request) {
    std::array<std::uint8_t, 64> apdu{};
    const std::size_t apduLength = bacnet::encodeReadPropertyRequestApdu(
        bacnet::MutableBytes{apdu.data(), apdu.size()}, invokeId, request);
    if (apduLength == 0) {
        return 0;
    }
    bacnet::Npdu npdu;
    npdu.expectingReply = true;
    return bacnet::encodeDatagram(out, bacnet::BvlcFunction::OriginalUnicastNpdu, npdu,
                                  bacnet::ConstBytes{apdu.data(), apduLength});
}

}  // namespace

BacnetIpSession::BacnetIpSession(std::shared_ptr<BacnetIpLink> link, const Ipv4Endpoint& peer,
                                 ApduTiming timing, bool onHostPort, std::unique_ptr<PeerChannel> channel)
    : link_(std::move(link)),
      peer_(peer),
      timing_(timing),
      onHostPort_(onHostPort),
      channel_(std::move(channel)) {}

BacnetIpSession::~BacnetIpSession() {
    // A session destroyed between send and receive still holds an invoke ID; kept, it would be
    // missing from the peer's 256 for as long as the link lives.
    endRequest();
    if (onHostPort_) {
        link_->peers.releaseHostPort(peer_);
    }
}

void BacnetIpSession::endRequest() {
    // Releases at most once per request, so this may be called at any point. A second release
    // could free an ID that another session of the same peer has taken since.
    if (inFlight_) {
        link_->peers.releaseInvokeId(peer_, inFlight_->invokeId);
    }
    inFlight_.reset();
}

bool BacnetIpSession::sendReadProperty(BACnetObjectType objectType, std::uint32_t instance,
                                       BACNET_PROPERTY_ID property, std::uint32_t arrayIndex) {
    // A request whose answer was never fetched is given up here, so a session holds one invoke ID
    // at most.
    endRequest();
    const auto failed = [&](ReadFailure cause) {
        lastFailure_ = FailedRead{objectType, instance, std::move(cause)};
        return false;
    };
    if (channel_->cancelled()) {
        return failed(Cancelled{});
    }
    const auto request = makeRequest(objectType, instance, property, arrayIndex);
    if (!request) {
        return failed(SendFailed{"object or property out of range"});
    }
    const auto invokeId = link_->peers.takeInvokeId(peer_);
    if (!invokeId) {
        return failed(SendFailed{"all 256 invoke IDs of the peer in use"});
    }
    // Recorded before the send, so that endRequest() can give the ID back when encoding or sending
    // fails.
    inFlight_ = OutstandingRead{*invokeId, *request};
    requestLength_ =
        encodeRequest(bacnet::MutableBytes{request_.data(), request_.size()}, *invokeId, *request);
    const SendResult sent = requestLength_ == 0
                                ? SendResult{"request does not fit its datagram"}
                                : channel_->send(bacnet::ConstBytes{request_.data(), requestLength_});
    if (!sent) {
        endRequest();
        return failed(SendFailed{sent.failure});
    }
    lastFailure_.reset();
    return true;
}

ReadOutcome BacnetIpSession::awaitAnswer(const OutstandingRead& read) {
    std::array<std::uint8_t, kAnswerCapacity> buffer{};
    const std::chrono::milliseconds timeout = std::max(timing_.timeout, std::chrono::milliseconds(0));
    for (unsigned retried = 0;; ++retried) {
        // Fixed once per try: datagrams dropped below use up its time and cannot prolong the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const ChannelReceipt got =
                channel_->receive(bacnet::MutableBytes{buffer.data(), buffer.size()}, deadline);
            if (got.kind == ChannelReceipt::Kind::TimedOut) {
                break;
            }
            if (got.kind == ChannelReceipt::Kind::Cancelled) {
                return Cancelled{};
            }
            if (got.kind == ChannelReceipt::Kind::Failed) {
                return SendFailed{got.failure};
            }
            const auto datagram = bacnet::decodeDatagram(bacnet::ConstBytes{buffer.data(), got.size});
            if (!datagram) {
                continue;
            }
            // Anything else from the peer (a late answer to an earlier
            // request, a copy of one already taken) is dropped.
            if (auto outcome = checkReply(read, datagram.value())) {
                return std::move(*outcome);
            }
        }
        // With 3 retries and a time-out of 3000 ms, retried runs from 0 to 3: the request is sent
        // again three times, and the fourth time-out, after about 12 s, returns TimedOut with 4
        // tries. With 0 retries the first time-out ends the wait.
        if (retried == timing_.retries) {
            return TimedOut{timing_.timeout, timing_.retries + 1};
        }
        const SendResult sent = channel_->send(bacnet::ConstBytes{request_.data(), requestLength_});
        if (!sent) {
            return SendFailed{sent.failure};
        }
    }
}

std::optional<bacnet::ApplicationValue> BacnetIpSession::receiveValue() {
    // Nothing went out: the send's failure stands.
    if (!inFlight_) {
        return std::nullopt;
    }
    // A copy, because endRequest() empties inFlight_ while the failure below still needs the
    // object.
    const OutstandingRead read = *inFlight_;
    ReadOutcome outcome = awaitAnswer(read);
    // The ID is held through all tries, as each resend carries it, and is given back however the
    // wait ended.
    endRequest();
    if (auto* failure = std::get_if<ReadFailure>(&outcome)) {
        lastFailure_ =
            FailedRead{read.request.object.type, read.request.object.instance, std::move(*failure)};
        return std::nullopt;
    }
    return std::get<bacnet::ApplicationValue>(std::move(outcome));
}

std::optional<std::uint32_t> BacnetIpSession::receive() {
    const std::optional<OutstandingRead> read = inFlight_;
    const auto value = receiveValue();
    if (!value) {
        return std::nullopt;
    }
    const auto bits = presentValueBits(*value);
    // A value that is no present value, such as a name asked for here.
    if (!bits) {
        // Dereferencing read is valid here: receiveValue() gives a value only when a request was
        // in flight, and read was copied before that call cleared it.
        lastFailure_ = FailedRead{read->request.object.type, read->request.object.instance,
                                  WrongValueType{bacnet::applicationTagOf(*value)}};
    }
    return bits;
}

void BacnetIpSession::cancel() {
    // Leaves inFlight_ and lastFailure_ alone, as they belong to the device's thread; that thread
    // cleans up when its wait returns Cancelled.
    channel_->cancel();
}

BacnetIpClient::BacnetIpClient(std::shared_ptr<DatagramTransport> transport, DatagramHandler unclaimed)
    : link_(std::make_shared<BacnetIpLink>(std::move(transport), std::move(unclaimed))) {}

BacnetIpClient::~BacnetIpClient() = default;

std::unique_ptr<BacnetSession> BacnetIpClient::openSession(const std::string& address,
                                                           std::chrono::milliseconds apduTimeout,
                                                           unsigned apduRetries) {
    const auto peer = parseIpv4Endpoint(address, bacnet::kBacnetIpDefaultPort);
    if (!peer) {
        return nullptr;
    }
    return openSession(*peer, ApduTiming{apduTimeout, apduRetries});
}

std::unique_ptr<BacnetIpSession> BacnetIpClient::openSession(const Ipv4Endpoint& peer, ApduTiming timing) {
    if (!isUnicastPeer(peer)) {
        return nullptr;
    }
    // The channel is opened before the session, so that a socket the system
    // refuses throws with nothing half made; the port claimed for it is
    // given back.
    const bool onHostPort = link_->peers.claimHostPort(peer);
    std::unique_ptr<PeerChannel> channel;
    try {
        channel = link_->transport->connect(peer, onHostPort);
    } catch (...) {
        if (onHostPort) {
            link_->peers.releaseHostPort(peer);
        }
        // Callers thus see two kinds of failure: null for an address that cannot be used, an
        // exception for a channel that could not be opened.
        throw;
    }
    return std::make_unique<BacnetIpSession>(link_, peer, timing, onHostPort, std::move(channel));
}

}  // namespace standin
