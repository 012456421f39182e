/*
 * Sends Who-Is and ReadProperty requests over a transport and picks the answers out of whatever
 * that transport receives. The handler set in the constructor queues a copy of each datagram under
 * mutex_, and next() takes them off one at a time until a deadline or an interrupt. nextIAm() and
 * readText() draw on this one queue and drop what they don't look for, so an I-Am that readText()
 * takes off while it waits is lost to nextIAm().
 */
#include "standin/bacnet/who_is_search.h"

#include <array>
#include <variant>

#include "standin/bacnet/datagram.h"
#include "standin/bacnet/local_interfaces.h"
#include "standin/bacnet/read_property.h"

namespace standin {
namespace {

// Who-Is and ReadProperty requests are a few dozen octets.
constexpr std::size_t kRequestCapacity = 64;
// Datagrams kept while nobody takes them; the oldest go first.
constexpr std::size_t kQueueCapacity = 1024;

bool sendApdu(DatagramTransport& transport, const Ipv4Endpoint& to, bacnet::BvlcFunction function,
              bool expectingReply, bacnet::ConstBytes apdu) {
    std::array<std::uint8_t, kRequestCapacity> datagram{};
    bacnet::Npdu npdu;
    npdu.expectingReply = expectingReply;
    const std::size_t length =
        bacnet::encodeDatagram(bacnet::MutableBytes{datagram.data(), datagram.size()}, function, npdu, apdu);
    // Callers pass on their encoder's length unchecked, so a zero is caught here: an empty APDU or
    // datagram counts as not sent and never reaches the transport.
    return apdu.size != 0 && length != 0 &&
           static_cast<bool>(transport.send(to, bacnet::ConstBytes{datagram.data(), length}));
}

// An Error, Reject or Abort of request `invokeId`: the device has no such
// text to give.
bool refuses(const bacnet::ApduHeader& header, std::uint8_t invokeId) {
    if (const auto* error = std::get_if<bacnet::ErrorHeader>(&header)) return error->invokeId == invokeId;
    if (const auto* reject = std::get_if<bacnet::RejectPdu>(&header)) return reject->invokeId == invokeId;
    if (const auto* abort = std::get_if<bacnet::AbortPdu>(&header)) return abort->invokeId == invokeId;
    return false;
}

}  // namespace

WhoIsSearch::WhoIsSearch(std::unique_ptr<DatagramTransport> transport) : transport_(std::move(transport)) {
    transport_->receive([this](const Ipv4Endpoint& from, bacnet::ConstBytes datagram) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (received_.size() == kQueueCapacity) received_.pop_front();
            // Copied, because the view is only good during the call: UdpTransport, for one, reads
            // its next batch into the same buffers.
            received_.push_back(
                Received{from, std::vector<std::uint8_t>(datagram.data, datagram.data + datagram.size)});
        }
        arrived_.notify_one();
    });
}

void WhoIsSearch::interrupt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that it can't fall between a waiter's look at the flag and its
        // going to sleep, where the wake-up would be missed.
        interrupted_ = true;
    }
    arrived_.notify_all();
}

std::optional<WhoIsSearch::Received> WhoIsSearch::next(std::chrono::steady_clock::time_point deadline) {
    // Past the deadline nothing more is taken, however much keeps coming.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::unique_lock<std::mutex> lock(mutex_);
    // False means the deadline came with the queue still empty. The second look at interrupted_
    // lets an interrupt win over datagrams already queued.
    if (!arrived_.wait_until(lock, deadline, [this] { return interrupted_ || !received_.empty(); }) ||
        interrupted_) {
        return std::nullopt;
    }
    Received taken = std::move(received_.front());
    received_.pop_front();
    return taken;
}

bool WhoIsSearch::ask(const Ipv4Endpoint& to, const bacnet::WhoIsRequest& request) {
    std::array<std::uint8_t, kRequestCapacity> apdu{};
    const std::size_t length =
        bacnet::encodeWhoIsApdu(bacnet::MutableBytes{apdu.data(), apdu.size()}, request);
    const auto function = isBroadcastAddress(to.address) ? bacnet::BvlcFunction::OriginalBroadcastNpdu
                                                         : bacnet::BvlcFunction::OriginalUnicastNpdu;
    // No reply is expected in the NPDU's sense: an I-Am is an unconfirmed request of its own.
    return sendApdu(*transport_, to, function, false, bacnet::ConstBytes{apdu.data(), length});
}

std::optional<FoundDevice> WhoIsSearch::nextIAm(std::chrono::steady_clock::time_point deadline) {
    // The deadline is the same on every pass, so unrelated traffic can't prolong the wait.
    while (const auto received = next(deadline)) {
        const auto datagram =
            bacnet::decodeDatagram(bacnet::ConstBytes{received->bytes.data(), received->bytes.size()});
        if (!datagram) continue;
        const auto* header = std::get_if<bacnet::UnconfirmedRequestHeader>(&datagram.value().apdu.header);
        if (header == nullptr ||
            header->service != static_cast<std::uint8_t>(bacnet::UnconfirmedService::IAm)) {
            continue;
        }
        const auto iAm = bacnet::decodeIAm(datagram.value().apdu.serviceData);
        if (iAm) return FoundDevice{received->from, iAm.value()};
    }
    return std::nullopt;
}

std::optional<std::string> WhoIsSearch::readText(const FoundDevice& device, BACNET_PROPERTY_ID property,
                                                 std::chrono::milliseconds timeout) {
    // A late answer to an earlier call carries another id and is passed over below; ids repeat
    // after 256 calls.
    const std::uint8_t invokeId = nextInvokeId_++;
    const bacnet::ReadPropertyRequest request{device.iAm.device, property, std::nullopt};
    std::array<std::uint8_t, kRequestCapacity> apdu{};
    const std::size_t length = bacnet::encodeReadPropertyRequestApdu(
        bacnet::MutableBytes{apdu.data(), apdu.size()}, invokeId, request);
    if (!sendApdu(*transport_, device.address, bacnet::BvlcFunction::OriginalUnicastNpdu, true,
                  bacnet::ConstBytes{apdu.data(), length})) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (const auto received = next(deadline)) {
        // Another device may use the same invoke id, so the sender is compared first.
        if (received->from != device.address) continue;
        const auto datagram =
            bacnet::decodeDatagram(bacnet::ConstBytes{received->bytes.data(), received->bytes.size()});
        if (!datagram) continue;
        const bacnet::Apdu& answer = datagram.value().apdu;
        if (const auto* ack = std::get_if<bacnet::ComplexAckHeader>(&answer.header)) {
            if (ack->invokeId != invokeId) continue;
            const auto decoded = bacnet::decodeReadPropertyAck(answer.serviceData);
            // An acknowledgement with the right id is the request's one answer: if it can't be
            // decoded or is for something else, waiting longer would bring nothing.
            if (!decoded || !bacnet::answers(decoded.value(), request)) return std::nullopt;
            const auto* text = std::get_if<bacnet::CharacterString>(&decoded.value().value);
            if (text == nullptr) return std::nullopt;
            return text->utf8;
        }
        // A refusal ends the wait at once instead of using up the time-out; anything else, such as
        // an I-Am, is skipped.
        if (refuses(answer.header, invokeId)) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace standin
