// The built bacnet-sim over real loopback UDP: the values it is given, the
// request log, the delay, bad usage and stopping.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/sim_process.h"
#include "tests/sim/sim_wire.h"
#include "tests/sim/temp_path.h"
#include "tests/support/resident_size.h"

namespace sim::test {
namespace {

using namespace std::chrono_literals;
using bacnet::ObjectId;
using bacnet::ReadPropertyRequest;

// A BACnet/IP client's socket on loopback.
class LoopbackClient {
public:
    LoopbackClient() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Without SO_BROADCAST the system refuses to send to a broadcast address, which the Who-Is
        // test needs.
        const int broadcast = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast);
        // Port 0 lets the system choose a free port, so clients of several tests cannot collide.
        // getsockname then overwrites the same structure with the address chosen, and the port is
        // read from there.
        sockaddr_in any = address(0);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any);
        socklen_t length = sizeof any;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&any), &length);
        port_ = ntohs(any.sin_port);
    }
    ~LoopbackClient() { ::close(fd_); }

    unsigned short port() const { return port_; }

    // toAddress is in host order, like INADDR_LOOPBACK, and is converted here. The result of
    // sendto is not looked at: a datagram that did not leave shows up as a missing answer.
    void send(const Bytes& datagram, unsigned short to, std::uint32_t toAddress = INADDR_LOOPBACK) {
        sockaddr_in peer = address(to);
        peer.sin_addr.s_addr = htonl(toAddress);
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
                 sizeof peer);
    }

    // The sending port is kept with the datagram because tests check whether an answer came from
    // the simulator's own port or from another.
    struct Received {
        Bytes datagram;
        unsigned short fromPort;
    };

    // Waits at most `timeout` for one datagram. A timeout and a socket error both come back as an
    // empty optional, so a test that expects silence sees no difference between them.
    std::optional<Received> receive(std::chrono::milliseconds timeout) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
            return std::nullopt;
        }
        // The buffer is offered at 1500 octets and cut to the received length afterwards, so the
        // decoders see exactly the octets that came.
        Received received{Bytes(1500), 0};
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(fd_, received.datagram.data(), received.datagram.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) {
            return std::nullopt;
        }
        received.datagram.resize(static_cast<std::size_t>(got));
        received.fromPort = ntohs(from.sin_port);
        return received;
    }

private:
    static sockaddr_in address(unsigned short port) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return in;
    }

    int fd_ = -1;
    unsigned short port_ = 0;
};

// A file that does not exist yet gives an empty list and no failure, which lets a caller poll a
// log the simulator has still to create.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> all;
    for (std::string line; std::getline(file, line);) {
        all.push_back(line);
    }
    return all;
}

const ReadPropertyRequest kAnalogPv{ObjectId{OBJECT_ANALOG_INPUT, 3000244}, PROP_PRESENT_VALUE, std::nullopt};
const ReadPropertyRequest kBinaryPv{ObjectId{OBJECT_BINARY_INPUT, 3000253}, PROP_PRESENT_VALUE, std::nullopt};

TEST(SimEndToEnd, AnswersWithTheGivenValuesFromItsPortAndLogsEachRequest) {
    // The scratch files are declared before the process. Destruction runs in reverse, so the
    // simulator is gone before its files are removed.
    const ScratchFile values("e2e_values.json", R"({"0:3000244": 23.5, "3:3000253": 1})");
    const ScratchFile log("e2e_requests.jsonl");
    // Binding to port 0 leaves the choice to the system; listeningPort() then tells which port it
    // became, with 0 standing for failure.
    SimProcess sim({"--bind", "127.0.0.1:0", "--values", values.path(), "--log", log.path()});
    const unsigned short port = sim.listeningPort();
    ASSERT_NE(port, 0);

    LoopbackClient client;
    // An index on the device's name is answered with an Error. It is in the exchange to show that
    // such a request is logged with its index like the others.
    const ReadPropertyRequest element{ObjectId{OBJECT_DEVICE, 389001}, PROP_OBJECT_NAME, 2};
    struct Exchange {
        std::uint8_t invokeId;
        ReadPropertyRequest request;
    };
    const Exchange exchanges[] = {{17, kAnalogPv}, {18, kBinaryPv}, {19, element}};
    std::vector<Answer> answers;
    for (const Exchange& exchange : exchanges) {
        client.send(readPropertyDatagram(exchange.invokeId, exchange.request), port);
        // Each answer is awaited before the next request goes out, which fixes the order of the
        // answers and of the log lines compared below.
        const auto received = client.receive(2s);
        ASSERT_TRUE(received) << "no answer to invoke ID " << int(exchange.invokeId);
        EXPECT_EQ(received->fromPort, port);
        answers.push_back(decodeAnswer(received->datagram));
    }

    const auto* analog = std::get_if<AckAnswer>(&answers[0]);
    ASSERT_NE(analog, nullptr);
    EXPECT_EQ(analog->invokeId, 17);
    EXPECT_EQ(analog->ack.value, bacnet::PropertyValue{bacnet::Real{23.5f}});
    const auto* binary = std::get_if<AckAnswer>(&answers[1]);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->ack.value, bacnet::PropertyValue{bacnet::Enumerated{1}});
    const auto* error = std::get_if<ErrorAnswer>(&answers[2]);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->error,
              (bacnet::BacnetError{bacnet::ErrorClass::Property, bacnet::ErrorCode::PropertyIsNotAnArray}));

    // The client's port is known only at run time, so this common end of the log lines is built
    // here and added to the fixed part of each.
    const std::string source = R"("source":"127.0.0.1:)" + std::to_string(client.port()) + "\"}";
    EXPECT_EQ(
        lines(log.path()),
        (std::vector<std::string>{
            R"({"objectType":0,"instance":3000244,"property":85,"arrayIndex":null,"invokeId":17,)" + source,
            R"({"objectType":3,"instance":3000253,"property":85,"arrayIndex":null,"invokeId":18,)" + source,
            R"({"objectType":8,"instance":389001,"property":77,"arrayIndex":2,"invokeId":19,)" + source,
        }));
    EXPECT_EQ(sim.finish(SIGTERM).exitStatus, 0);
}

TEST(SimEndToEnd, ScriptsFaultsAndTheDeviceInstanceFromTheCommandLine) {
    // One process carries several faults at once, each on its own instance, so the exchanges below
    // also show that they do not disturb each other.
    SimProcess sim({"--bind", "127.0.0.1:0", "--device-instance", "1234", "--error-instance", "3000244",
                    "--drop-instance", "3000253", "--other-port-instance", "3000245"});
    const unsigned short port = sim.listeningPort();
    ASSERT_NE(port, 0);
    LoopbackClient client;

    client.send(readPropertyDatagram(1, kAnalogPv), port);
    const auto error = client.receive(2s);
    ASSERT_TRUE(error);
    EXPECT_TRUE(std::holds_alternative<ErrorAnswer>(decodeAnswer(error->datagram)));

    client.send(readPropertyDatagram(2, kBinaryPv), port);
    // Silence can only be shown by waiting. Receiving nothing here also means that the next answer
    // cannot belong to this request.
    EXPECT_FALSE(client.receive(300ms)) << "answered a dropped instance";

    const ReadPropertyRequest otherPortPoint{ObjectId{OBJECT_ANALOG_INPUT, 3000245}, PROP_PRESENT_VALUE,
                                             std::nullopt};
    client.send(readPropertyDatagram(3, otherPortPoint), port);
    const auto fromElsewhere = client.receive(2s);
    ASSERT_TRUE(fromElsewhere);
    // The answer itself is a normal ACK; the fault lies in where it comes from, which a client
    // that checks the sender's port has to notice.
    EXPECT_NE(fromElsewhere->fromPort, port);
    EXPECT_TRUE(std::holds_alternative<AckAnswer>(decodeAnswer(fromElsewhere->datagram)));

    // The range holds 1234 and nothing else, so an answer proves that the instance from the
    // command line has replaced the default.
    client.send(whoIsDatagram({bacnet::DeviceInstanceRange{1234, 1234}}), port);
    const auto iAm = client.receive(2s);
    ASSERT_TRUE(iAm);
    const Answer announced = decodeAnswer(iAm->datagram);
    ASSERT_TRUE(std::holds_alternative<bacnet::IAmRequest>(announced));
    EXPECT_EQ(std::get<bacnet::IAmRequest>(announced).device, (ObjectId{OBJECT_DEVICE, 1234}));
}

TEST(SimEndToEnd, DelaysEachAnswerWithoutHoldingUpTheOthers) {
    SimProcess sim({"--bind", "127.0.0.1:0", "--delay-ms", "1000"});
    const unsigned short port = sim.listeningPort();
    ASSERT_NE(port, 0);
    LoopbackClient client;
    // All four requests leave before any answer is awaited, so their delays overlap.
    for (std::uint8_t invokeId = 1; invokeId <= 4; ++invokeId) {
        client.send(readPropertyDatagram(invokeId, kAnalogPv), port);
    }

    // Half the delay of 1000 ms: long enough to catch an answer that was not held back, and well
    // short of when the first is due.
    EXPECT_FALSE(client.receive(500ms)) << "answered before the delay";
    // Answered one after the other, the fourth would come 3 s after the
    // first; side by side, all come together. Measured from the first
    // answer, not from the sending, so a slow start under load counts for
    // nothing.
    std::vector<int> invokeIds;
    std::chrono::steady_clock::time_point first{};
    while (invokeIds.size() < 4) {
        const auto received = client.receive(30s);
        ASSERT_TRUE(received) << invokeIds.size() << " answers came";
        if (invokeIds.empty()) {
            first = std::chrono::steady_clock::now();
        }
        const Answer answer = decodeAnswer(received->datagram);
        const auto* ack = std::get_if<AckAnswer>(&answer);
        ASSERT_NE(ack, nullptr);
        invokeIds.push_back(ack->invokeId);
    }
    // The limit of 2 s lies between the two outcomes, close to 0 s side by side and 3 s in turn.
    EXPECT_LT(std::chrono::steady_clock::now() - first, 2s) << "the answers came one after the other";
    // Answers with equal delays keep the order of their requests.
    EXPECT_EQ(invokeIds, (std::vector<int>{1, 2, 3, 4}));
}

// The invoke IDs 1..kRequests a simulator with `arguments` answers out of a
// burst of ReadProperty requests. The log line of a request is written
// after the answers of those before it were sent, so once the log holds
// every request and one more, every answer the burst will get is on the
// client's socket already.
std::vector<int> answeredInvokeIds(const std::vector<std::string>& arguments) {
    constexpr int kRequests = 40;
    const ScratchFile log("e2e_seeded_requests.jsonl");
    std::vector<std::string> withLog = arguments;
    // The caller's options come first and the common ones are appended, so runs differ in nothing
    // but what the caller passes and the port the system picks.
    withLog.insert(withLog.end(), {"--bind", "127.0.0.1:0", "--log", log.path()});
    SimProcess sim(withLog);
    const unsigned short port = sim.listeningPort();
    // An ASSERT needs a function that returns void. This one returns the list, so a failure is
    // recorded and the function goes on.
    EXPECT_NE(port, 0);
    LoopbackClient client;
    for (int invokeId = 1; invokeId <= kRequests + 1; ++invokeId) {
        client.send(readPropertyDatagram(static_cast<std::uint8_t>(invokeId), kAnalogPv), port);
    }
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Rereads the log every 10 ms until it has 41 lines. The deadline ends the wait if part of the
    // burst was lost, and the check after the loop reports that.
    while (lines(log.path()).size() < kRequests + 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(lines(log.path()).size(), kRequests + 1u) << "the simulator did not read the whole burst";
    std::vector<int> answered;
    // The answers are already waiting on the socket, so 100 ms without one means that there are no
    // more.
    while (const auto received = client.receive(100ms)) {
        const Answer answer = decodeAnswer(received->datagram);
        const auto* ack = std::get_if<AckAnswer>(&answer);
        // The answer to request 41 may or may not have been sent when its log line appeared.
        // Leaving it out keeps the result independent of timing.
        if (ack != nullptr && ack->invokeId <= kRequests) {
            answered.push_back(ack->invokeId);
        }
    }
    return answered;
}

TEST(SimEndToEnd, DropsTheSameRequestsInEveryRunOfOneSeed) {
    const std::vector<int> first = answeredInvokeIds({"--drop-rate", "0.5", "--seed", "7"});
    const std::vector<int> again = answeredInvokeIds({"--drop-rate", "0.5", "--seed", "7"});
    const std::vector<int> otherSeed = answeredInvokeIds({"--drop-rate", "0.5", "--seed", "8"});
    // At a rate of 0.5, a result of none or all 40 would mean the rate had no proper effect, and
    // the comparison of runs would then prove nothing.
    EXPECT_GT(first.size(), 0u);
    EXPECT_LT(first.size(), 40u);
    EXPECT_EQ(again, first);
    // 40 coin tosses alike by chance: one in 2^40.
    EXPECT_NE(otherSeed, first);
}

// Resident memory of process `pid` in kB, from /proc; 0 when unknown.
long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The text after the six characters of "VmRSS:" is blanks, a number and the unit; stol
        // skips the blanks and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

TEST(SimEndToEnd, MemoryStaysBoundedUnderAFloodOfDelayedAnswers) {
    // Every answer of a 10 s flood is still waiting when it ends: without a
    // bound the queue holds all of them.
    SimProcess sim({"--bind", "127.0.0.1:0", "--delay-ms", "10000"});
    const unsigned short port = sim.listeningPort();
    ASSERT_NE(port, 0);
    // Taken after the port is known, so the memory of starting up belongs to the baseline and not
    // to the growth.
    const long before = residentKilobytes(sim.pid());
    ASSERT_GT(before, 0);

    LoopbackClient client;
    // The flag is read by the flooding thread and cleared by this one, so it has to be atomic.
    // `sent` can be a plain counter because the thread alone touches it until join().
    std::atomic<bool> flooding{true};
    std::size_t sent = 0;
    std::thread flood([&] {
        // The 256 requests, one for each invoke ID, are built before the loop so that the flood
        // spends its time on sending.
        std::vector<Bytes> requests;
        for (int invokeId = 0; invokeId < 256; ++invokeId) {
            requests.push_back(readPropertyDatagram(static_cast<std::uint8_t>(invokeId), kAnalogPv));
        }
        while (flooding) {
            client.send(requests[sent++ % requests.size()], port);
        }
    });
    long peak = before;
    // 100 samples at 100 ms make up the 10 s of the flood. The highest one counts, since a growth
    // that was later given back would be missed by a single reading at the end.
    for (int tenth = 0; tenth < 100; ++tenth) {
        std::this_thread::sleep_for(100ms);
        peak = std::max(peak, residentKilobytes(sim.pid()));
    }
    // The flag has to be cleared before join(), or the thread would never end. No ASSERT may stand
    // between starting the thread and joining it: leaving the test there would destroy a running
    // std::thread, which terminates the program.
    flooding = false;
    flood.join();

    const Finished finished = sim.finish(SIGTERM);
    EXPECT_EQ(finished.exitStatus, 0);
    // Some 4,096 answers of a few dozen octets, and the allocator's slack.
    if (::test::kResidentSizeTells) {
        // The limit is 16 MB, as both readings are in kB. Spread over 4,096 waiting answers, that
        // allows 4 kB for each.
        EXPECT_LT(peak - before, 16 * 1024)
            << "kB resident before " << before << ", peak " << peak << ", requests sent " << sent;
    }
    // The number of dropped answers depends on the speed of the machine, so the fixed text after
    // it is searched for and the number left open.
    EXPECT_NE(finished.standardError.find(
                  " delayed answers dropped (more than 4096 waiting; the oldest go first)\n"),
              std::string::npos)
        << finished.standardError;
}

TEST(SimEndToEnd, HearsTheBroadcastWhoIsOfItsNetwork) {
    // 127.255.255.255, loopback's broadcast address.
    constexpr std::uint32_t kLoopbackBroadcast = 0x7FFFFFFF;
    struct BroadcastCase {
        const char* bind;
        bacnet::WhoIsRequest whoIs;
        bool answered;
    };
    // Both ways of binding are tried, to any address and to loopback alone, each with a Who-Is
    // that includes the device and one that does not. A socket bound to one address does not get
    // broadcasts on Linux, so the second way needs more from the simulator than its bound socket.
    const BroadcastCase cases[] = {
        {"0.0.0.0:0", {}, true},
        {"0.0.0.0:0", {bacnet::DeviceInstanceRange{389001, 389001}}, true},
        {"0.0.0.0:0", {bacnet::DeviceInstanceRange{1, 389000}}, false},
        {"127.0.0.1:0", {}, true},
        {"127.0.0.1:0", {bacnet::DeviceInstanceRange{389002, 4194303}}, false},
    };
    for (const BroadcastCase& c : cases) {
        SCOPED_TRACE(c.bind);
        SimProcess sim({"--bind", c.bind});
        const unsigned short port = sim.listeningPort();
        ASSERT_NE(port, 0);
        LoopbackClient client;
        client.send(broadcastWhoIsDatagram(c.whoIs), port, kLoopbackBroadcast);
        // An expected answer may take up to 2 s and ends the wait when it comes. An expected
        // silence costs the full time, so that wait is kept short.
        const auto received = client.receive(c.answered ? 2000ms : 300ms);
        ASSERT_EQ(received.has_value(), c.answered);
        if (!received) {
            continue;
        }
        // From the simulator's own port, as every answer.
        EXPECT_EQ(received->fromPort, port);
        const Answer answer = decodeAnswer(received->datagram);
        ASSERT_TRUE(std::holds_alternative<bacnet::IAmRequest>(answer));
        EXPECT_EQ(std::get<bacnet::IAmRequest>(answer).device, (ObjectId{OBJECT_DEVICE, 389001}));
    }
}

TEST(SimEndToEnd, StopsCleanlyOnInterruptAndTerminate) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        SimProcess sim({"--bind", "127.0.0.1:0"});
        // Asking for the port first makes sure that the signal meets a simulator that is up and
        // not one that is still starting.
        ASSERT_NE(sim.listeningPort(), 0);
        const Finished finished = sim.finish(signal);
        EXPECT_EQ(finished.exitStatus, 0);
        // A stop on request is no error, so nothing may be printed along with status 0.
        EXPECT_EQ(finished.standardError, "");
    }
}

TEST(SimEndToEnd, RefusesToStartWithOneLineAndTheStatusOfTheCause) {
    const ScratchFile badValues("e2e_bad_values.json", "{\n  \"0:3000244\": 23.5,\n  \"3:3000253\": 7\n}");
    struct Refusal {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string message;
    };
    // Status 2 stands for input the user has to correct, an option or the values file; status 1 is
    // for something the system refused, here opening the log.
    const Refusal cases[] = {
        {{"--drop-rate", "2"},
         2,
         "bacnet-sim: --drop-rate '2': not a fraction from 0 to 1 (see bacnet-sim --help)\n"},
        {{"--values", badValues.path()},
         2,
         "bacnet-sim: " + badValues.path() +
             ":3:16: \"3:3000253\": a binary input's value is 0, 1, false or true\n"},
        {{"--log", tempPath("missing/log")},
         1,
         "bacnet-sim: " + tempPath("missing/log") +
             ": cannot open the request log: No such file or directory\n"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        SimProcess sim(c.arguments);
        // No signal is sent: the process has to end by itself, and the whole of its error output
        // is compared, so a second line would fail.
        const Finished finished = sim.finish();
        EXPECT_EQ(finished.exitStatus, c.exitStatus);
        EXPECT_EQ(finished.standardError, c.message);
    }
}

TEST(SimEndToEnd, ReportsAPortInUse) {
    // The first simulator stays alive to the end of the test and keeps the port taken while the
    // second one tries it.
    SimProcess first({"--bind", "127.0.0.1:0"});
    const unsigned short port = first.listeningPort();
    ASSERT_NE(port, 0);
    const std::string bind = "127.0.0.1:" + std::to_string(port);
    SimProcess second({"--bind", bind});
    const Finished finished = second.finish();
    // A port in use is a refusal by the system, so the status is 1, as for a log that cannot be
    // opened.
    EXPECT_EQ(finished.exitStatus, 1);
    EXPECT_EQ(finished.standardError, "bacnet-sim: cannot bind " + bind + ": Address already in use\n");
}

}  // namespace
}  // namespace sim::test
