// A BACnet client whose equipment is a table in memory: each point answers
// with its value, or fails to send or to answer where a test says so.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "standin/host/bacnet_session.h"

namespace testing_support {

struct PointId {
    BACnetObjectType type;
    std::uint32_t instance;
    bool operator<(const PointId& other) const {
        return std::make_pair(type, instance) < std::make_pair(other.type, other.instance);
    }
};

struct ReadRequest {
    std::string peer;
    PointId point;
    BACNET_PROPERTY_ID property;
    std::uint32_t arrayIndex;
};

class ScriptedEquipment {
public:
    void setBinary(std::uint32_t instance, std::uint32_t value);
    void setAnalog(std::uint32_t instance, float value);
    void failSend(PointId point);
    // The answer to `point` does not come, or refuses, as `cause` says.
    void failReceive(PointId point,
                     standin::ReadFailure cause = standin::TimedOut{std::chrono::milliseconds(3000)});
    void clearFaults();
    // Runs `action` on the polling thread while `point` is being answered,
    // once, as a host thread might act in the middle of a pass.
    void whileAnswering(PointId point, std::function<void()> action);

    std::vector<ReadRequest> requests() const;

    // Called by the sessions.
    bool send(const ReadRequest& request);
    // The value, or why there is none.
    std::variant<std::uint32_t, standin::ReadFailure> answer(const PointId& point);

private:
    mutable std::mutex mutex_;
    std::map<PointId, std::uint32_t> values_;
    std::set<PointId> sendFaults_;
    std::map<PointId, standin::ReadFailure> receiveFaults_;
    std::vector<ReadRequest> requests_;
    std::map<PointId, std::function<void()>> answerActions_;
};

class ScriptedBacnetClient : public standin::BacnetClient {
public:
    explicit ScriptedBacnetClient(ScriptedEquipment& equipment) : equipment_(equipment) {}

    std::unique_ptr<standin::BacnetSession> openSession(const std::string& address,
                                                        std::chrono::milliseconds apduTimeout,
                                                        unsigned apduRetries) override;

private:
    ScriptedEquipment& equipment_;
};

}  // namespace testing_support
