#include "host/ZevoBacNetDevice.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "standin/host/apdu_timeout.h"
#include "standin/host/zevo_controller.h"
#include "standin/host/zevo_host_access.h"

void ZevoHostAccess::reportReadFailure(const ZevoBacNetDevice& device) {
    standin::HostObserver* const listener = observer(device);
    const std::unique_ptr<standin::BacnetSession>& session = state(device).bacnet;
    if (listener == nullptr || !session) {
        return;
    }
    if (const std::optional<standin::FailedRead> failed = session->lastFailure()) {
        listener->onReadFailed(device.*&ZevoHostAccess::dataId_, peerAddress(device), *failed);
    }
}

ZevoBacNetDevice::ZevoBacNetDevice() : lastValue_(0) {}

// The session goes with the BACnet layer, before the bases below it.
ZevoBacNetDevice::~ZevoBacNetDevice() {
    host_->bacnet.reset();
}

bool ZevoBacNetDevice::Init(std::weak_ptr<ZevoController> controller, unsigned int dataId,
                            const Json::Value& config) {
    const Json::Value& address = config["address"];
    if (!address.isNull() && !address.isString()) {
        throw std::invalid_argument("address: expected \"IPv4[:port]\"");
    }
    const std::chrono::milliseconds apduTimeout = standin::readApduTimeout(config["apduTimeoutMs"]);
    const unsigned apduRetries = standin::readApduRetries(config["apduRetries"]);
    ZevoSocketDevice::Init(controller, dataId, config);

    peerAddress_ = address.asString();
    std::unique_ptr<standin::BacnetSession>& session = host_->bacnet;
    session.reset();
    const std::shared_ptr<ZevoController> host = controller.lock();
    if (peerAddress_.empty() || !host || host->bacnet() == nullptr) {
        return true;
    }
    // A socket the system refuses throws, with its reason, for the host to
    // tell with the device's data id.
    session = host->bacnet()->openSession(peerAddress_, apduTimeout, apduRetries);
    return session != nullptr;
}

int ZevoBacNetDevice::Send_Read_Property_Request_Address(BACnetObjectType objectType, unsigned int instance,
                                                         BACNET_PROPERTY_ID property,
                                                         unsigned int arrayIndex) {
    standin::BacnetSession* const session = host_->bacnet.get();
    const bool sent =
        session != nullptr && session->sendReadProperty(objectType, instance, property, arrayIndex);
    ZevoHostAccess::reportBacnet(*this, "Send_Read_Property_Request_Address", [&](standin::HostCall& call) {
        call.args["objectType"] = static_cast<unsigned>(objectType);
        call.args["instance"] = instance;
        call.args["property"] = static_cast<unsigned>(property);
        call.args["arrayIndex"] = arrayIndex;
        call.args["sent"] = sent;
    });
    if (!sent) {
        ZevoHostAccess::reportReadFailure(*this);
    }
    return sent ? 1 : 0;
}

int ZevoBacNetDevice::Receive() {
    standin::BacnetSession* const session = host_->bacnet.get();
    const std::optional<std::uint32_t> value = session != nullptr ? session->receive() : std::nullopt;
    const bool received = value.has_value();
    if (received) {
        lastValue_ = *value;
    } else {
        ZevoHostAccess::reportReadFailure(*this);
    }
    ZevoHostAccess::reportBacnet(*this, "Receive", [this, received](standin::HostCall& call) {
        call.args["received"] = received;
        if (received) {
            call.args["value"] = lastValue_;
        }
    });
    return received ? 1 : 0;
}

void ZevoHostAccess::cancelBacnet(ZevoSocketDevice& device) {
    if (standin::BacnetSession* const session = state(device).bacnet.get()) {
        session->cancel();
    }
}
