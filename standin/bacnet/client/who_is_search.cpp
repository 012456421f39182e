#include "standin/bacnet/client/who_is_search.h"

#include <algorithm>
#include <array>
#include <variant>

#include "standin/bacnet/client/local_interfaces.h"
#include "standin/bacnet/codec/datagram.h"

namespace standin {
namespace {

// A Who-Is is a few dozen octets.
constexpr std::size_t kRequestCapacity = 64;
// Datagrams kept while nobody takes them; the oldest go first.
constexpr std::size_t kQueueCapacity = 1024;
// Routed devices told about; a search that runs for days must not grow
// without end on a router that answers every Who-Is.
constexpr std::size_t kRoutedCapacity = 256;

bool sendApdu(DatagramTransport& transport, const Ipv4Endpoint& to, bacnet::BvlcFunction function,
              bacnet::ConstBytes apdu) {
    std::array<std::uint8_t, kRequestCapacity> datagram{};
    const bacnet::Npdu npdu;
    const std::size_t length =
        bacnet::encodeDatagram(bacnet::MutableBytes{datagram.data(), datagram.size()}, function, npdu, apdu);
    return apdu.size != 0 && length != 0 &&
           static_cast<bool>(transport.send(to, bacnet::ConstBytes{datagram.data(), length}));
}

}  // namespace

WhoIsSearch::WhoIsSearch(std::unique_ptr<DatagramTransport> transport) : transport_(std::move(transport)) {
    transport_->receive(handler());
}

WhoIsSearch::WhoIsSearch(std::shared_ptr<DatagramTransport> port, SharedPort) : transport_(std::move(port)) {}

DatagramHandler WhoIsSearch::handler() const {
    return [inbox = inbox_](const Ipv4Endpoint& from, bacnet::ConstBytes datagram) {
        {
            std::lock_guard<std::mutex> lock(inbox->mutex);
            if (inbox->received.size() == kQueueCapacity) {
                inbox->received.pop_front();
            }
            inbox->received.push_back(
                Received{from, std::vector<std::uint8_t>(datagram.data, datagram.data + datagram.size)});
        }
        inbox->arrived.notify_one();
    };
}

void WhoIsSearch::interrupt() {
    {
        std::lock_guard<std::mutex> lock(inbox_->mutex);
        inbox_->interrupted = true;
    }
    inbox_->arrived.notify_all();
}

std::optional<WhoIsSearch::Received> WhoIsSearch::next(std::chrono::steady_clock::time_point deadline) {
    // Past the deadline nothing more is taken, however much keeps coming.
    if (std::chrono::steady_clock::now() >= deadline) {
        return std::nullopt;
    }
    Inbox& inbox = *inbox_;
    std::unique_lock<std::mutex> lock(inbox.mutex);
    if (!inbox.arrived.wait_until(lock, deadline,
                                  [&inbox] { return inbox.interrupted || !inbox.received.empty(); }) ||
        inbox.interrupted) {
        return std::nullopt;
    }
    Received taken = std::move(inbox.received.front());
    inbox.received.pop_front();
    return taken;
}

bool WhoIsSearch::ask(const Ipv4Endpoint& to, const bacnet::WhoIsRequest& request) {
    std::array<std::uint8_t, kRequestCapacity> apdu{};
    const std::size_t length =
        bacnet::encodeWhoIsApdu(bacnet::MutableBytes{apdu.data(), apdu.size()}, request);
    const auto function = isBroadcastAddress(to.address) ? bacnet::BvlcFunction::OriginalBroadcastNpdu
                                                         : bacnet::BvlcFunction::OriginalUnicastNpdu;
    return sendApdu(*transport_, to, function, bacnet::ConstBytes{apdu.data(), length});
}

std::optional<FoundDevice> WhoIsSearch::nextIAm(std::chrono::steady_clock::time_point deadline) {
    while (const auto received = next(deadline)) {
        const auto datagram =
            bacnet::decodeDatagram(bacnet::ConstBytes{received->bytes.data(), received->bytes.size()});
        if (!datagram) {
            continue;
        }
        const auto* header = std::get_if<bacnet::UnconfirmedRequestHeader>(&datagram.value().apdu.header);
        if (header == nullptr ||
            header->service != static_cast<std::uint8_t>(bacnet::UnconfirmedService::IAm)) {
            continue;
        }
        const auto iAm = bacnet::decodeIAm(datagram.value().apdu.serviceData);
        if (!iAm) {
            continue;
        }
        // A device behind a router (its I-Am carries SNET/SADR) is not at
        // the address the I-Am came from, and the host's requests carry no
        // DNET to reach it: it is not found, as its answers would not be
        // taken either (reply_check.h).
        if (const auto& source = datagram.value().npdu.source) {
            keepRouted(RoutedIAm{received->from, *source, iAm.value()});
            continue;
        }
        return FoundDevice{received->from, iAm.value()};
    }
    return std::nullopt;
}

void WhoIsSearch::keepRouted(const RoutedIAm& routed) {
    std::lock_guard<std::mutex> lock(inbox_->mutex);
    const bool known = std::any_of(routed_.begin(), routed_.end(), [&routed](const RoutedIAm& kept) {
        return kept.iAm.device == routed.iAm.device && kept.station == routed.station;
    });
    if (!known && routed_.size() < kRoutedCapacity) {
        routed_.push_back(routed);
    }
}

std::vector<RoutedIAm> WhoIsSearch::routedIAms() const {
    std::lock_guard<std::mutex> lock(inbox_->mutex);
    return routed_;
}

}  // namespace standin
