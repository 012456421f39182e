// The plug-in's device: one piece of BACnet/IP equipment whose 19 binary
// inputs and 4 analog inputs are polled into a 46-byte record.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "device/UniDataDevice.h"
#include "device/vatu_korm1_Data_t.h"
#include "host/ZevoBacNetDevice.h"

class vatu_korm1 : public UniDataDevice<vatu_korm1_Data_t, ZevoBacNetDevice, 5156> {
public:
    vatu_korm1();
    // Stops the sampling thread and waits for it before any member goes.
    ~vatu_korm1() override;

    bool InitSetting(const Json::Value& setting) override;
    int RefreshStatus() override { return 0; }
    int process_data(int /*socketId*/, unsigned char* /*data*/, int /*len*/) override { return 0; }
    void RunCheckThreshold() override {}

    // Body of the sampling thread: a pass, a five-second pause, until the
    // device is destroyed.
    void sample_data(void* unused);
    // One polling pass over the 23 points.
    void do_sample();

protected:
    std::unique_ptr<std::thread> sampleThread_;

private:
    template <typename Store>
    bool readPoint(BACnetObjectType type, std::uint32_t instance, Store store);
    // Waits out the pause between passes; false once a stop was asked for.
    bool pauseBetweenPasses();
    void stopSampling();

    std::mutex stopMutex_;
    std::condition_variable stopRequestedChanged_;
    std::atomic<bool> stopRequested_{false};
};
