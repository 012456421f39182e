// The device's sampling thread and its polling pass.

#include <chrono>
#include <exception>
#include <optional>

#include <boost/thread/locks.hpp>

#include "acquisition/point_table.h"
#include "device/log_line.h"
#include "device/vatu_korm1.h"

bool vatu_korm1::InitSetting(const Json::Value& setting) {
    {
        std::lock_guard<std::recursive_mutex> recordLock(recordMutex_);
        data_.setDataId(DataId());
    }
    // The host may hand a device its settings again; the thread that is
    // already polling goes on with them, and no second one starts.
    if (!sampleThread_) {
        sampleThread_ = std::make_unique<std::thread>(&vatu_korm1::sample_data, this, nullptr);
    }
    return UniDataDevice::InitSetting(setting);
}

void vatu_korm1::sample_data(void* /*unused*/) {
    do {
        // A pass that fails in an unexpected way must not end the host
        // process it runs in: report it and poll again after the pause.
        try {
            do_sample();
        } catch (const std::exception& error) {
            vatu::logLine("vatu_korm1 ", DataId(), " sampling pass failed: ", error.what());
        } catch (...) {
            vatu::logLine("vatu_korm1 ", DataId(), " sampling pass failed");
        }
    } while (pauseBetweenPasses());
}

// One request and its answer under the host's request lock. `store` puts
// the answer into the record and gives back what the record now holds, to
// be printed.
template <typename Store>
bool vatu_korm1::readPoint(BACnetObjectType type, std::uint32_t instance, Store store) {
    boost::unique_lock<boost::mutex> requestLock(requestMutex_);
    if (Send_Read_Property_Request_Address(type, instance, vatu::kPolledProperty, vatu::kPolledArrayIndex) ==
        0) {
        vatu::logLine("send failed");
        return false;
    }
    if (Receive() == 0) {
        vatu::logLine("receive failed");
        return false;
    }
    vatu::logLine(peerAddress_, " get ", static_cast<unsigned>(type), " ", instance,
                  " value:", store(lastValue_));
    return true;
}

void vatu_korm1::do_sample() {
    vatu::logLine("vatu_korm1::RefreshStatus");
    if (peerAddress_.empty()) {
        return;
    }
    // The restore count as the pass's first answer goes into the record: a
    // restore before that replaced nothing this pass stores, so only one
    // that lands after it overtakes the pass.
    std::optional<std::uint64_t> restoredAtFirstStore;
    const auto noteFirstStore = [this, &restoredAtFirstStore] {
        if (!restoredAtFirstStore) {
            restoredAtFirstStore = restoredRecords_;
        }
    };
    for (std::size_t k = 0; k < vatu::kBinaryInputInstances.size(); ++k) {
        if (stopRequested_) {
            return;
        }
        const auto storeBinary = [this, k, &noteFirstStore](std::uint32_t value) {
            std::lock_guard<std::recursive_mutex> recordLock(recordMutex_);
            noteFirstStore();
            data_.bi[k] = static_cast<std::uint8_t>(value & 0xFFu);
            return static_cast<unsigned>(data_.bi[k]);
        };
        if (!readPoint(OBJECT_BINARY_INPUT, vatu::kBinaryInputInstances[k], storeBinary)) {
            return;
        }
    }
    for (std::size_t j = 0; j < vatu::kAnalogInputInstances.size(); ++j) {
        if (stopRequested_) {
            return;
        }
        const auto storeAnalog = [this, j, &noteFirstStore](std::uint32_t bits) {
            std::lock_guard<std::recursive_mutex> recordLock(recordMutex_);
            noteFirstStore();
            data_.setAiBits(j, bits);
            return data_.aiValue(j);
        };
        if (!readPoint(OBJECT_ANALOG_INPUT, vatu::kAnalogInputInstances[j], storeAnalog)) {
            return;
        }
    }
    // The record lock is held from the check through the round, so no
    // restore slips in between. A record the host restored after this pass
    // began storing replaced what the pass had read, and was posted by its
    // own round: this pass has no complete reading left to post.
    std::lock_guard<std::recursive_mutex> recordLock(recordMutex_);
    if (restoredRecords_ != restoredAtFirstStore) {
        return;
    }
    RoundDone();
}

bool vatu_korm1::pauseBetweenPasses() {
    std::unique_lock<std::mutex> lock(stopMutex_);
    return !stopRequestedChanged_.wait_for(lock, std::chrono::seconds(vatu::kPauseSeconds),
                                           [this] { return stopRequested_.load(); });
}

void vatu_korm1::stopSampling() {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopRequested_ = true;
    }
    stopRequestedChanged_.notify_all();
    if (sampleThread_ && sampleThread_->joinable()) {
        sampleThread_->join();
    }
}
