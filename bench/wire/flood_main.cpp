// zevo-bench-flood: stray traffic for a benchmark, to loopback only. Sends
// datagrams to 127.0.0.1 at the given ports in turn, at a steady rate, until
// it has sent --count of them or is stopped (SIGTERM), then writes how many
// it sent and over how long as a JSON document on standard output. The
// datagrams take turns: an I-Am nobody asked for, a ReadProperty Complex-ACK
// with an invoke ID a client may have in flight, sent from a port no
// equipment has, and four bytes that are no BACnet at all.
//
//   zevo-bench-flood --ports PORT[,PORT...] --rate PER_SECOND --count N
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/driver/driver_main.h"
#include "bench/driver/figures.h"
#include "bench/wire/pass_datagrams.h"
#include "standin/bacnet/codec/datagram.h"
#include "standin/bacnet/codec/i_am.h"

namespace {

// Paced in bursts of this many, so that the sleeps stay well above the
// timer's slack.
constexpr long kBurst = 10;

volatile std::sig_atomic_t stopping = 0;

struct Options {
    std::vector<std::uint16_t> ports;
    long rate = 0;
    long count = 0;
};

Options parseOptions(int argc, char** argv) {
    const bench::DriverOptions values(argc, argv, {"--ports", "--rate", "--count"},
                                      "zevo-bench-flood --ports PORT[,PORT...] --rate PER_SECOND --count N");
    return Options{values.ports("--ports"), values.positive("--rate"), values.positive("--count")};
}

bench::Datagram unsolicitedIAm() {
    bacnet::IAmRequest iAm;
    iAm.device = bacnet::ObjectId{OBJECT_DEVICE, 4194000};
    iAm.maxApduLengthAccepted = 1476;
    iAm.segmentation = bacnet::Segmentation::NoSegmentation;
    iAm.vendorId = 999;
    std::array<std::uint8_t, 64> apdu{};
    const std::size_t apduLength = bacnet::encodeIAmApdu(bacnet::MutableBytes{apdu.data(), apdu.size()}, iAm);
    std::array<std::uint8_t, 128> datagram{};
    const std::size_t length = bacnet::encodeDatagram(
        bacnet::MutableBytes{datagram.data(), datagram.size()}, bacnet::BvlcFunction::OriginalUnicastNpdu,
        bacnet::Npdu{}, bacnet::ConstBytes{apdu.data(), apduLength});
    return bench::Datagram(datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(length));
}

int run(const Options& options) {
    std::signal(SIGTERM, [](int) { stopping = 1; });
    const std::vector<bench::Datagram> strays{unsolicitedIAm(), bench::passDatagrams().answers.front(),
                                              bench::Datagram{0xde, 0xad, 0xbe, 0xef}};
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("no socket for the flood");
    }
    std::vector<sockaddr_in> targets;
    for (const std::uint16_t port : options.ports) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        targets.push_back(address);
    }
    const long burstNs = 1000000000L * kBurst / options.rate;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const auto start = std::chrono::steady_clock::now();
    long sent = 0;
    long refused = 0;
    while (!stopping && sent < options.count) {
        for (long k = 0; k < kBurst && sent < options.count; ++k, ++sent) {
            const bench::Datagram& stray = strays[static_cast<std::size_t>(sent) % strays.size()];
            const sockaddr_in& to = targets[static_cast<std::size_t>(sent) % targets.size()];
            if (sendto(fd, stray.data(), stray.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) <
                0) {
                ++refused;
            }
        }
        next.tv_nsec += burstNs;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(fd);
    Json::Value figures(Json::objectValue);
    figures["sent"] = static_cast<Json::Int64>(sent);
    figures["refused"] = static_cast<Json::Int64>(refused);
    figures["seconds"] = seconds;
    figures["per_second"] = seconds > 0 ? sent / seconds : 0.0;
    std::cout << figures.toStyledString() << std::flush;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runDriver("zevo-bench-flood", [&] { return run(parseOptions(argc, argv)); });
}
