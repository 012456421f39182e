/*
 * Plays BACnet equipment from tables in memory. A session passes each read to the shared
 * ScriptedEquipment in two steps: sendReadProperty logs the request and remembers its point, then
 * receive fetches that point's value or scripted failure. The equipment's tables are guarded by
 * one mutex, so a test can change them while sessions poll, and sessions of one client all see the
 * same tables.
 */
#include "tests/support/scripted_bacnet.h"

#include <atomic>
#include <cstring>

namespace testing_support {
namespace {

class ScriptedSession : public standin::BacnetSession {
public:
    ScriptedSession(ScriptedEquipment& equipment, std::string peer)
        : equipment_(equipment), peer_(std::move(peer)) {}

    bool sendReadProperty(BACnetObjectType objectType, std::uint32_t instance, BACNET_PROPERTY_ID property,
                          std::uint32_t arrayIndex) override {
        // A cancelled session refuses before reaching the equipment, so the attempt doesn't appear
        // in requests().
        if (cancelled_) {
            lastFailure_ = standin::FailedRead{objectType, instance, standin::Cancelled{}};
            return false;
        }
        // Only one request is outstanding at a time: sending again before receive() replaces the
        // point that will be answered.
        pending_ = PointId{objectType, instance};
        lastFailure_.reset();
        if (!equipment_.send(ReadRequest{peer_, *pending_, property, arrayIndex})) {
            lastFailure_ =
                standin::FailedRead{objectType, instance, standin::SendFailed{"scripted send fault"}};
            pending_.reset();
            return false;
        }
        return true;
    }

    std::optional<std::uint32_t> receive() override {
        // Returns without touching lastFailure_, so an empty result here doesn't by itself come
        // with a failure: after a good send followed by cancel(), lastFailure() is still empty.
        if (!pending_ || cancelled_) {
            return std::nullopt;
        }
        const PointId point = *pending_;
        // Cleared before answering, so each send gets at most one answer and a second receive()
        // gives nothing.
        pending_.reset();
        const auto answer = equipment_.answer(point);
        if (const auto* failure = std::get_if<standin::ReadFailure>(&answer)) {
            lastFailure_ = standin::FailedRead{point.type, point.instance, *failure};
            return std::nullopt;
        }
        return std::get<std::uint32_t>(answer);
    }

    std::optional<standin::FailedRead> lastFailure() const override { return lastFailure_; }

    // Scripted answers come at once, so there is no wait to end.
    void cancel() override { cancelled_ = true; }

private:
    // Held by reference, so the equipment must outlive its sessions.
    ScriptedEquipment& equipment_;
    std::string peer_;
    std::optional<PointId> pending_;
    std::optional<standin::FailedRead> lastFailure_;
    // Atomic because cancel() may come from a thread other than the one polling.
    std::atomic<bool> cancelled_{false};
};

}  // namespace

void ScriptedEquipment::setBinary(std::uint32_t instance, std::uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[PointId{OBJECT_BINARY_INPUT, instance}] = value;
}

void ScriptedEquipment::setAnalog(std::uint32_t instance, float value) {
    // The value is kept as the float's bit pattern, not converted to an integer: 1.0f is stored as
    // 0x3F800000, not as 1. memcpy copies the bits without breaking the aliasing rules.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::lock_guard<std::mutex> lock(mutex_);
    values_[PointId{OBJECT_ANALOG_INPUT, instance}] = bits;
}

void ScriptedEquipment::failSend(PointId point) {
    std::lock_guard<std::mutex> lock(mutex_);
    sendFaults_.insert(point);
}

void ScriptedEquipment::failReceive(PointId point, standin::ReadFailure cause) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later cause for the same point replaces the earlier one.
    receiveFaults_.insert_or_assign(point, std::move(cause));
}

void ScriptedEquipment::clearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    sendFaults_.clear();
    receiveFaults_.clear();
}

std::vector<ReadRequest> ScriptedEquipment::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool ScriptedEquipment::send(const ReadRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before the fault is looked up, so requests() also holds the sends that fail.
    requests_.push_back(request);
    return sendFaults_.count(request.point) == 0;
}

void ScriptedEquipment::whileAnswering(PointId point, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerActions_[point] = std::move(action);
}

std::variant<std::uint32_t, standin::ReadFailure> ScriptedEquipment::answer(const PointId& point) {
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = answerActions_.find(point);
        if (found != answerActions_.end()) {
            // Moved out and erased under the lock, so the action runs once even if the point is
            // read again.
            action = std::move(found->second);
            answerActions_.erase(found);
        }
    }
    if (action) {
        // Run without the lock, so the action may itself call setters such as setBinary or
        // failReceive, which take the same mutex.
        action();
    }
    // The tables are read only after the action, so a value or fault it sets already applies to
    // this answer.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto fault = receiveFaults_.find(point);
    // A fault wins over a stored value and stays until clearFaults().
    if (fault != receiveFaults_.end()) {
        return fault->second;
    }
    const auto value = values_.find(point);
    // A point that was never set answers 0 rather than failing.
    return value != values_.end() ? value->second : 0u;
}

// The address only labels the requests as their `peer`; every address reaches the same equipment.
std::unique_ptr<standin::BacnetSession> ScriptedBacnetClient::openSession(
    const std::string& address, std::chrono::milliseconds /*apduTimeout*/, unsigned /*apduRetries*/) {
    return std::make_unique<ScriptedSession>(equipment_, address);
}

}  // namespace testing_support
