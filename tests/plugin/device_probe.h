// The device with its record-layer state opened up for tests, and a host
// set-up around it: a controller whose observer records every call and
// whose BACnet client answers from scripted equipment.
#pragma once

#include <memory>
#include <string>

#include <json/value.h>

#include "device/vatu_korm1.h"
#include "standin/host/zevo_controller.h"
#include "tests/support/recording_observer.h"
#include "tests/support/scripted_bacnet.h"

class DeviceProbe : public vatu_korm1 {
public:
    using vatu_korm1::aiSignalMap_;
    using vatu_korm1::alarmSignalIdMap_;
    using vatu_korm1::b_mode_;
    using vatu_korm1::data_;
    using vatu_korm1::jsonData_;
    using vatu_korm1::low2ThresholdMap_;
    using vatu_korm1::lowThresholdMap_;
    using vatu_korm1::sampleThread_;
    using vatu_korm1::signalIdsMap_;
    using vatu_korm1::signalNameMap_;
    using vatu_korm1::timeValue_;
    using vatu_korm1::up2ThresholdMap_;
    using vatu_korm1::upThresholdMap_;
};

struct TestHost {
    std::shared_ptr<testing_support::RecordingObserver> observer =
        std::make_shared<testing_support::RecordingObserver>(true);
    testing_support::ScriptedEquipment equipment;
    std::shared_ptr<ZevoController> controller = std::make_shared<ZevoController>(
        observer, std::make_shared<testing_support::ScriptedBacnetClient>(equipment));

    // Initialises a device as the host does before its settings.
    void attach(ZevoVDevice& device, unsigned dataId, const std::string& address = "127.0.0.1") {
        Json::Value config(Json::objectValue);
        if (!address.empty()) {
            config["address"] = address;
        }
        device.Init(controller, dataId, config);
    }
};
