// A whole zevo-host discover over loopback against scripted equipment
// that answers the Who-Is as a device and as a router for a station of
// another network: the device is listed (its names, never answered, as
// not read), the routed station is told about and not listed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "standin/runner/device_discovery.h"
#include "tests/runner/scripted_equipment.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// A UDP socket on a free loopback port that answers every Who-Is with the
// I-Ams it is given, from that port, until it is destroyed.
class ScriptedEquipment {
public:
    explicit ScriptedEquipment(std::vector<testing_support::Datagram> answers)
        : answers_(std::move(answers)) {
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        answering_ = std::thread([this] { answer(); });
    }
    ~ScriptedEquipment() {
        stopping_ = true;
        answering_.join();
        ::close(socket_);
    }

    std::uint16_t port() const { return port_; }

private:
    void answer() {
        std::uint8_t request[1500];
        while (!stopping_) {
            pollfd ready{socket_, POLLIN, 0};
            if (::poll(&ready, 1, 50) != 1) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got =
                ::recvfrom(socket_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // A Who-Is is an unconfirmed request (0x10) of service 8, right
            // after the 4-octet BVLC and 2-octet NPDU headers the host sends;
            // the names' ReadProperty requests go unanswered.
            if (got < 8 || request[6] != 0x10 || request[7] != 0x08) continue;
            for (const testing_support::Datagram& answer : answers_) {
                ::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                         length);
            }
        }
    }

    std::vector<testing_support::Datagram> answers_;
    int socket_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread answering_;
};

TEST(DiscoveryRunTest, ListsTheDeviceAndTellsOfTheStationBehindTheRouter) {
    const bacnet::RemoteStation behindRouter{5, 1, {0x21}};
    const ScriptedEquipment equipment(
        {testing_support::iAmDatagram(2001, behindRouter), testing_support::iAmDatagram(1001)});
    ASSERT_NE(equipment.port(), 0);
    standin::DiscoveryOptions options;
    options.bind = {kLoopback, 0};
    options.to = standin::Ipv4Endpoint{kLoopback, equipment.port()};
    options.seconds = 0.5;
    std::ostringstream out;
    std::ostringstream messages;

    EXPECT_EQ(standin::runDiscovery(options, out, messages), 0);
    const std::string at = "127.0.0.1:" + std::to_string(equipment.port());
    EXPECT_EQ(out.str(),
              "instance address vendor-id max-apdu segmentation name model\n"
              "1001 " +
                  at + " 0 1476 no-segmentation not-read not-read\n");
    EXPECT_EQ(messages.str(),
              "zevo-host: device 2001 answered through the router at " + at +
                  " from network 5, station 21: not listed, the host polls only devices on its "
                  "own network\n");
}

}  // namespace
