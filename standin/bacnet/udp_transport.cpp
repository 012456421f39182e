#include "standin/bacnet/udp_transport.h"

#include <exception>
#include <stdexcept>

#include <boost/asio/buffer.hpp>
#include <boost/system/system_error.hpp>

namespace standin {

namespace {

boost::asio::ip::udp::endpoint toAsio(const Ipv4Endpoint& endpoint) {
    return {boost::asio::ip::address_v4(endpoint.address), endpoint.port};
}

constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;

}  // namespace

UdpTransport::UdpTransport(const Ipv4Endpoint& bind) : socket_(io_) {
    try {
        socket_.open(boost::asio::ip::udp::v4());
        // Who-Is and I-Am may go to the broadcast address.
        socket_.set_option(boost::asio::socket_base::broadcast(true));
        // Every device of the host answers through this one socket, and
        // devices polled in step send their requests together: a burst of
        // answers must wait in the kernel, not be dropped (each drop costs
        // a device its pass). The kernel caps the size at its rmem_max.
        socket_.set_option(boost::asio::socket_base::receive_buffer_size(ReceiveBufferBytes));
        socket_.bind(toAsio(bind));
        const auto local = socket_.local_endpoint();
        local_ = Ipv4Endpoint{local.address().to_v4().to_uint(), local.port()};
    } catch (const boost::system::system_error& error) {
        throw std::runtime_error("cannot bind the BACnet/IP socket to " + toString(bind) + ": " + error.what());
    }
}

UdpTransport::~UdpTransport() { stop(); }

void UdpTransport::start(Receiver receiver) {
    receiver_ = std::move(receiver);
    // The first receive is set up here, before any send: Asio switches the
    // socket to non-blocking mode on its first asynchronous operation, and
    // from then on the synchronous sends of other threads only read that
    // state.
    receiveNext();
    thread_ = std::thread([this] { io_.run(); });
}

void UdpTransport::stop() {
    if (!thread_.joinable()) return;
    io_.stop();
    thread_.join();
}

bool UdpTransport::send(const Ipv4Endpoint& to, bacnet::ConstBytes datagram) {
    boost::system::error_code error;
    const std::lock_guard<std::mutex> lock(sendMutex_);
    socket_.send_to(boost::asio::buffer(datagram.data, datagram.size), toAsio(to), 0, error);
    return !error;
}

void UdpTransport::receiveNext() {
    socket_.async_receive_from(
        boost::asio::buffer(buffer_), sender_, [this](const boost::system::error_code& error, std::size_t size) {
            if (error == boost::asio::error::operation_aborted) return;
            // Other errors belong to one datagram or to an earlier send (an
            // ICMP port unreachable comes back as a refused receive): the
            // socket itself still works, so receiving goes on.
            if (!error) {
                const Ipv4Endpoint from{sender_.address().to_v4().to_uint(), sender_.port()};
                try {
                    receiver_(from, bacnet::ConstBytes{buffer_.data(), size});
                } catch (const std::exception&) {
                    // One bad datagram must not end the thread that receives
                    // for every device of the host.
                }
            }
            receiveNext();
        });
}

}  // namespace standin
