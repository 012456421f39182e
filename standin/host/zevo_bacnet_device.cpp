#include "host/ZevoBacNetDevice.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "standin/host/apdu_timeout.h"
#include "standin/host/zevo_controller.h"
#include "standin/host/zevo_host_access.h"

void ZevoHostAccess::reportReadFailure(const ZevoBacNetDevice& device) {
    standin::HostServices* const host = services(device);
    const std::unique_ptr<standin::BacnetSession>& session = state(device).bacnet;
    if (host == nullptr || !session) {
        return;
    }
    if (const std::optional<standin::FailedRead> failed = session->lastFailure()) {
        host->readFailed(device.*&ZevoHostAccess::dataId_, peerAddress(device), *failed);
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
    // The address is handed on as the text it is in peerAddress_, not as the
    // endpoint the runner's config reader made of it: the device is handed
    // its configuration as JSON, keeps the address as written (the messages
    // quote it so), and a plug-in may be given a config no reader checked.
    // The session's opening reads that text once into the endpoint every
    // request then goes to, and refuses it when it is not one station's.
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
    standin::HostServices* const host = ZevoHostAccess::services(*this);
    if (host != nullptr && host->observesBacnet()) {
        host->readPropertySent(dataId_, {objectType, instance, property, arrayIndex}, sent);
    }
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
    standin::HostServices* const host = ZevoHostAccess::services(*this);
    if (host != nullptr && host->observesBacnet()) {
        host->answerReceived(dataId_, value);
    }
    return received ? 1 : 0;
}

void ZevoHostAccess::cancelBacnet(ZevoSocketDevice& device) {
    if (standin::BacnetSession* const session = state(device).bacnet.get()) {
        session->cancel();
    }
}
