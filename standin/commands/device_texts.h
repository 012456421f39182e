// The object-name and model-name of the devices a search finds, and when
// asked the object-name of each point a vatu_korm1 device polls and the
// units of its analog inputs, read while the search goes on: up to 16
// devices at once, each through a session of the host's client, and all
// of it over by one deadline, so that silent devices cost the search one
// read's wait, not one each.
//
// Threads: the search's thread calls add() and finish(); the readers are
// threads of this object's own, started as devices come (never more than
// the limit) and joined by finish() or the destructor. `mutex_` guards
// every member below it; a reader holds it only to take a device, to
// register or drop its session and to store a result, never while it
// waits for an answer. finish() cancels the sessions registered, which
// ends their waits at once (BacnetIpSession::cancel() is safe from any
// thread).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "standin/bacnet/client/bacnet_ip_client.h"
#include "standin/bacnet/client/who_is_search.h"

namespace standin {

// One text of a device, as the search got it.
struct DeviceText {
    enum class State {
        // The device gave it: `text` holds it.
        Read,
        // The device answered that it has none (an Error, a Reject, an
        // Abort, a value that is no text).
        NotGiven,
        // No answer came in time, or there was no time left to ask.
        NotRead,
    };
    State state = State::NotRead;
    std::string text;

    bool operator==(const DeviceText& other) const { return state == other.state && text == other.text; }
};

// What a polled point is called on its equipment.
struct PointTexts {
    bacnet::ObjectId object;
    DeviceText name;
    // BACnetEngineeringUnits, for an analog input that gave its units.
    std::optional<std::uint32_t> units;

    bool operator==(const PointTexts& other) const {
        return object == other.object && name == other.name && units == other.units;
    }
};

struct DeviceTexts {
    DeviceText name;
    DeviceText model;
    // In poll order, when the points were asked for; a point read after
    // the device stopped answering is not listed.
    std::vector<PointTexts> points;
};

class DeviceTextReader {
public:
    static constexpr std::size_t kDefaultParallelReads = 16;

    enum class Points { Skipped, Read };

    // Reads through sessions of `client`, each read waiting at most
    // `readWait` for its answer; the points' texts too with Points::Read.
    DeviceTextReader(BacnetIpClient& client, std::chrono::milliseconds readWait,
                     std::size_t parallelReads = kDefaultParallelReads, Points points = Points::Skipped);
    // Cancels what is still being read and joins the readers.
    ~DeviceTextReader();

    DeviceTextReader(const DeviceTextReader&) = delete;
    DeviceTextReader& operator=(const DeviceTextReader&) = delete;

    // Reads the device's texts as soon as a reader is free.
    void add(const FoundDevice& device);

    // Waits until every device added is read, or until `deadline`; what
    // is not read by then is cancelled and stays NotRead. The texts by
    // device instance. Called once.
    std::map<std::uint32_t, DeviceTexts> finish(std::chrono::steady_clock::time_point deadline);

private:
    void readUntilFinished();
    std::unique_ptr<BacnetIpSession> openSession(const Ipv4Endpoint& address);
    DeviceText readText(BacnetIpSession& session, bacnet::ObjectId object, BACNET_PROPERTY_ID property);
    std::vector<PointTexts> readPoints(BacnetIpSession& session);
    void stop();

    BacnetIpClient& client_;
    const std::chrono::milliseconds readWait_;
    const std::size_t parallelReads_;
    const Points points_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FoundDevice> waiting_;
    std::size_t reading_ = 0;
    std::set<BacnetIpSession*> sessions_;
    std::map<std::uint32_t, DeviceTexts> texts_;
    bool stopping_ = false;
    std::vector<std::thread> readers_;
};

}  // namespace standin
