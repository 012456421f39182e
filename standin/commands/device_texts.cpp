#include "standin/commands/device_texts.h"

#include <exception>
#include <variant>

namespace standin {

DeviceTextReader::DeviceTextReader(BacnetIpClient& client, std::chrono::milliseconds readWait,
                                   std::size_t parallelReads)
    : client_(client), readWait_(readWait), parallelReads_(parallelReads == 0 ? 1 : parallelReads) {}

DeviceTextReader::~DeviceTextReader() {
    stop();
}

void DeviceTextReader::add(const FoundDevice& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
        return;
    }
    texts_[device.iAm.device.instance];
    waiting_.push_back(device);
    // A reader of its own while the limit allows, so that a device never
    // waits behind a silent one.
    if (readers_.size() < parallelReads_ && readers_.size() < reading_ + waiting_.size()) {
        readers_.emplace_back([this] { readUntilFinished(); });
    }
    changed_.notify_one();
}

std::map<std::uint32_t, DeviceTexts> DeviceTextReader::finish(
    std::chrono::steady_clock::time_point deadline) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_until(lock, deadline, [this] { return waiting_.empty() && reading_ == 0; });
    }
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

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
        if (stopping_) {
            return;
        }
        const FoundDevice device = waiting_.front();
        waiting_.pop_front();
        ++reading_;
        const std::unique_ptr<BacnetIpSession> session = openSession(device.address);
        if (session) {
            sessions_.insert(session.get());
        }
        lock.unlock();
        DeviceTexts read;
        if (session) {
            read.name = readText(*session, device, PROP_OBJECT_NAME);
            read.model = readText(*session, device, PROP_MODEL_NAME);
        }
        lock.lock();
        if (session) {
            sessions_.erase(session.get());
        }
        texts_[device.iAm.device.instance] = read;
        --reading_;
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

DeviceText DeviceTextReader::readText(BacnetIpSession& session, const FoundDevice& device,
                                      BACNET_PROPERTY_ID property) {
    if (session.sendReadProperty(OBJECT_DEVICE, device.iAm.device.instance, property, BACNET_ARRAY_ALL)) {
        if (const auto value = session.receiveValue()) {
            if (const auto* text = std::get_if<bacnet::CharacterString>(&*value)) {
                return {DeviceText::State::Read, text->utf8};
            }
            return {DeviceText::State::NotGiven, {}};
        }
    }
    const auto failure = session.lastFailure();
    if (!failure) {
        return {};
    }
    switch (kindOf(failure->cause)) {
        case ReadFailureKind::TimeOut:
        case ReadFailureKind::SendFailed:
        case ReadFailureKind::Cancelled:
            return {};
        default:
            return {DeviceText::State::NotGiven, {}};
    }
}

}  // namespace standin
