// A BACnet client whose equipment is a table in memory: each point answers
// with its value, or fails to send or to answer where a test says so.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "standin/host/bacnet_session.h"

namespace testing_support {

struct PointId {
    BACnetObjectType type;
    std::uint32_t instance;
    bool operator<(const PointId& other) const
    {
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
    void failReceive(PointId point);
    void clearFaults();
    // Runs `action` on the polling thread while `point` is being answered,
    // once, as a host thread might act in the middle of a pass.
    void whileAnswering(PointId point, std::function<void()> action);

    std::vector<ReadRequest> requests() const;

    // Called by the sessions.
    bool send(const ReadRequest& request);
    std::optional<std::uint32_t> answer(const PointId& point);

private:
    mutable std::mutex mutex_;
    std::map<PointId, std::uint32_t> values_;
    std::set<PointId> sendFaults_;
    std::set<PointId> receiveFaults_;
    std::vector<ReadRequest> requests_;
    std::map<PointId, std::function<void()>> answerActions_;
};

class ScriptedBacnetClient : public standin::BacnetClient {
public:
    explicit ScriptedBacnetClient(ScriptedEquipment& equipment) : equipment_(equipment) {}

    std::unique_ptr<standin::BacnetSession> openSession(const std::string& address,
                                                        std::chrono::milliseconds apduTimeout) override;

private:
    ScriptedEquipment& equipment_;
};

}  // namespace testing_support
