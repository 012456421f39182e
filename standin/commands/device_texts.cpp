/*
 * Reads the names of found devices, and on request their points' texts, on a pool of threads that
 * grows as devices come. add() queues a device and may start a reader; each reader runs
 * readUntilFinished(), which takes a device under the lock, asks it with the lock released and
 * stores the result under the lock again. finish() waits for the queue to drain or for its
 * deadline, then cancels and joins the readers before it copies the results. The helpers below
 * keep apart a device that refused a property and one that did not answer.
 */
#include "standin/commands/device_texts.h"

#include <exception>
#include <variant>

#include "standin/bacnet/codec/property_identifier.h"
#include "standin/commands/probe.h"

namespace standin {

// A limit of 0 becomes 1: with no reader at all, finish() would wait out its deadline with every
// device still queued.
DeviceTextReader::DeviceTextReader(BacnetIpClient& client, std::chrono::milliseconds readWait,
                                   std::size_t parallelReads, Points points)
    : client_(client),
      readWait_(readWait),
      parallelReads_(parallelReads == 0 ? 1 : parallelReads),
      points_(points) {}

DeviceTextReader::~DeviceTextReader() {
    stop();
}

void DeviceTextReader::add(const FoundDevice& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
        return;
    }
    // Makes an entry whose texts are NotRead, so a device that no reader reaches is still in
    // finish()'s map. An instance added twice shares one entry, and the read stored last stays.
    texts_[device.iAm.device.instance];
    waiting_.push_back(device);
    // A reader of its own while the limit allows, so that a device never
    // waits behind a silent one.
    if (readers_.size() < parallelReads_ && readers_.size() < reading_ + waiting_.size()) {
        // The device just queued counts as waiting. With two readers and one of them reading, 2 <
        // 1 + 1 is false and the idle reader takes the device; with both reading, 2 < 2 + 1 starts
        // a third.
        readers_.emplace_back([this] { readUntilFinished(); });
    }
    changed_.notify_one();
}

std::map<std::uint32_t, DeviceTexts> DeviceTextReader::finish(
    std::chrono::steady_clock::time_point deadline) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Both conditions are needed: a device being read has left the queue, but its texts are
        // not stored yet.
        changed_.wait_until(lock, deadline, [this] { return waiting_.empty() && reading_ == 0; });
    }
    // The lock must be released by now: stop() takes it itself and joins readers that need it to
    // store their results. After the join nothing else writes texts_.
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

// The destructor calls this again after finish(); the threads are then no longer joinable and are
// passed over.
void DeviceTextReader::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (BacnetIpSession* session : sessions_) {
            session->cancel();
        }
    }
    changed_.notify_all();
    for (std::thread& reader : readers_) {
        if (reader.joinable()) {
            reader.join();
        }
    }
}

void DeviceTextReader::readUntilFinished() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        // Tested before the queue, so devices still waiting at a stop are left with the NotRead
        // texts that add() gave them.
        if (stopping_) {
            return;
        }
        const FoundDevice device = waiting_.front();
        waiting_.pop_front();
        ++reading_;
        // Opened and registered under the same lock as the test of stopping_. A stop therefore
        // comes either before, and the reader returns, or after, and finds the session to cancel.
        const std::unique_ptr<BacnetIpSession> session = openSession(device.address);
        if (session) {
            sessions_.insert(session.get());
        }
        lock.unlock();
        DeviceTexts read;
        if (session) {
            const bacnet::ObjectId deviceObject{OBJECT_DEVICE, device.iAm.device.instance};
            read.name = readText(*session, deviceObject, PROP_OBJECT_NAME);
            read.model = readText(*session, deviceObject, PROP_MODEL_NAME);
            if (points_ == Points::Read && read.name.state != DeviceText::State::NotRead) {
                read.points = readPoints(*session);
            }
        }
        lock.lock();
        if (session) {
            // Dropped under the lock before the session is destroyed, so stop() cannot cancel
            // through a dangling pointer.
            sessions_.erase(session.get());
        }
        // Stored after a cancel too: a name that came in time is kept beside a model still
        // NotRead.
        texts_[device.iAm.device.instance] = read;
        --reading_;
        // Wakes all waiters, since finish() and idle readers wait on the same condition variable
        // and a single wake-up could go to a reader.
        changed_.notify_all();
    }
}

std::unique_ptr<BacnetIpSession> DeviceTextReader::openSession(const Ipv4Endpoint& address) {
    // A session that cannot be had (no descriptor left) leaves the
    // device's texts not read; the other devices read on.
    try {
        return client_.openSession(address, ApduTiming{readWait_, 0});
    } catch (const std::exception&) {
        return nullptr;
    }
}

namespace {

// One property's value; nothing with `answered` false when no answer came
// (a time-out, a refused send, a cancel), with it true when the device
// answered without one (an Error, a Reject, an Abort).
std::optional<bacnet::ApplicationValue> readValue(BacnetIpSession& session, bacnet::ObjectId object,
                                                  BACNET_PROPERTY_ID property, bool& answered) {
    answered = true;
    if (session.sendReadProperty(object.type, object.instance, property, BACNET_ARRAY_ALL)) {
        if (auto value = session.receiveValue()) {
            return value;
        }
    }
    const auto failure = session.lastFailure();
    if (!failure) {
        answered = false;
        return std::nullopt;
    }
    switch (kindOf(failure->cause)) {
        case ReadFailureKind::TimeOut:
        case ReadFailureKind::SendFailed:
        case ReadFailureKind::Cancelled:
            answered = false;
            break;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace

DeviceText DeviceTextReader::readText(BacnetIpSession& session, bacnet::ObjectId object,
                                      BACNET_PROPERTY_ID property) {
    bool answered = false;
    const auto value = readValue(session, object, property, answered);
    if (!answered) {
        return {};
    }
    if (const auto* text = value ? std::get_if<bacnet::CharacterString>(&*value) : nullptr) {
        return {DeviceText::State::Read, text->utf8};
    }
    return {DeviceText::State::NotGiven, {}};
}

std::vector<PointTexts> DeviceTextReader::readPoints(BacnetIpSession& session) {
    std::vector<PointTexts> points;
    for (const bacnet::ObjectId object : probedPoints()) {
        PointTexts point{object, readText(session, object, PROP_OBJECT_NAME), std::nullopt};
        // A device that stopped answering is not waited for point by point.
        if (point.name.state == DeviceText::State::NotRead) {
            break;
        }
        if (object.type == OBJECT_ANALOG_INPUT) {
            bool answered = false;
            const auto units = readValue(session, object, bacnet::property::kUnits, answered);
            if (!answered) {
                // Leaves the loop before push_back, so a point whose name was read but whose units
                // got no answer is not listed either.
                break;
            }
            if (const auto* enumerated = units ? std::get_if<bacnet::Enumerated>(&*units) : nullptr) {
                point.units = enumerated->value;
            }
        }
        points.push_back(point);
    }
    return points;
}

}  // namespace standin
