#include "standin/bacnet/bacnet_ip_client.h"

#include <algorithm>
#include <array>

#include "standin/bacnet/bvlc.h"
#include "standin/bacnet/datagram.h"
#include "standin/bacnet/npdu.h"
#include "standin/bacnet/read_property.h"

namespace standin {

struct BacnetIpLink {
    explicit BacnetIpLink(std::shared_ptr<DatagramTransport> transport)
        : transport(std::move(transport)), transactions(*this->transport) {}

    const std::shared_ptr<DatagramTransport> transport;
    TransactionTable transactions;
};

namespace {

// A ReadProperty request datagram: well under the smallest APDU limit.
constexpr std::size_t RequestDatagramCapacity = 64;

std::optional<bacnet::ReadPropertyRequest> makeRequest(BACnetObjectType objectType, std::uint32_t instance,
                                                       BACNET_PROPERTY_ID property, std::uint32_t arrayIndex) {
    const bacnet::ObjectId object{objectType, instance};
    if (!bacnet::isEncodable(object) || property > bacnet::MaxPropertyIdentifier) return std::nullopt;
    std::optional<std::uint32_t> index;
    if (arrayIndex != BACNET_ARRAY_ALL) index = arrayIndex;
    return bacnet::ReadPropertyRequest{object, property, index};
}

}  // namespace

BacnetIpSession::BacnetIpSession(std::shared_ptr<BacnetIpLink> link, const Ipv4Endpoint& peer,
                                 std::chrono::milliseconds apduTimeout)
    : link_(std::move(link)), peer_(peer), apduTimeout_(apduTimeout), transaction_(peer) {}

BacnetIpSession::~BacnetIpSession() { link_->transactions.end(transaction_); }

bool BacnetIpSession::sendReadProperty(BACnetObjectType objectType, std::uint32_t instance,
                                       BACNET_PROPERTY_ID property, std::uint32_t arrayIndex) {
    const auto request = makeRequest(objectType, instance, property, arrayIndex);
    if (!request) return false;
    const auto invokeId = link_->transactions.begin(transaction_, *request);
    if (!invokeId) return false;

    std::array<std::uint8_t, RequestDatagramCapacity> apdu{};
    std::array<std::uint8_t, RequestDatagramCapacity> datagram{};
    const std::size_t apduLength =
        bacnet::encodeReadPropertyRequestApdu(bacnet::MutableBytes{apdu.data(), apdu.size()}, *invokeId, *request);
    bacnet::Npdu npdu;
    npdu.expectingReply = true;
    const std::size_t datagramLength =
        bacnet::encodeDatagram(bacnet::MutableBytes{datagram.data(), datagram.size()},
                               bacnet::BvlcFunction::OriginalUnicastNpdu, npdu, bacnet::ConstBytes{apdu.data(), apduLength});
    if (apduLength == 0 || datagramLength == 0 ||
        !link_->transport->send(peer_, bacnet::ConstBytes{datagram.data(), datagramLength})) {
        link_->transactions.end(transaction_);
        return false;
    }
    return true;
}

std::optional<std::uint32_t> BacnetIpSession::receive() {
    const auto deadline = std::chrono::steady_clock::now() + std::max(apduTimeout_, std::chrono::milliseconds(0));
    const auto outcome = link_->transactions.await(transaction_, deadline);
    if (!outcome) return std::nullopt;
    return outcome->presentValue;
}

void BacnetIpSession::cancel() { link_->transactions.cancel(transaction_); }

BacnetIpClient::BacnetIpClient(std::shared_ptr<DatagramTransport> transport)
    : link_(std::make_shared<BacnetIpLink>(std::move(transport))) {}

BacnetIpClient::~BacnetIpClient() = default;

std::unique_ptr<BacnetSession> BacnetIpClient::openSession(const std::string& address,
                                                           std::chrono::milliseconds apduTimeout) {
    const auto peer = parseIpv4Endpoint(address, bacnet::BacnetIpDefaultPort);
    if (!peer) return nullptr;
    return openSession(*peer, apduTimeout);
}

std::unique_ptr<BacnetIpSession> BacnetIpClient::openSession(const Ipv4Endpoint& peer,
                                                             std::chrono::milliseconds apduTimeout) {
    if (!isUnicastPeer(peer)) return nullptr;
    return std::make_unique<BacnetIpSession>(link_, peer, apduTimeout);
}

}  // namespace standin
