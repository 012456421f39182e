// A new device, the provider chain and the host's inline defaults.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "plugin/get_providers.h"
#include "standin/host/zevo_host_access.h"
#include "tests/plugin/device_probe.h"

namespace {

TEST(DeviceModel, NewDeviceDefaults) {
    DeviceProbe device;
    // The comparison below covers the record byte by byte, so a stray value in any field of a new
    // device shows.
    const vatu_korm1_Data_t zero{};
    EXPECT_EQ(std::memcmp(device.data_.bytes(), zero.bytes(), sizeof zero), 0);
    EXPECT_EQ(device.b_mode_, 1);
    EXPECT_TRUE(device.signalIdsMap_.empty());
    EXPECT_TRUE(device.signalNameMap_.empty());
    EXPECT_TRUE(device.alarmSignalIdMap_.empty());
    EXPECT_TRUE(device.aiSignalMap_.empty());
    EXPECT_TRUE(device.upThresholdMap_.empty());
    EXPECT_TRUE(device.up2ThresholdMap_.empty());
    EXPECT_TRUE(device.lowThresholdMap_.empty());
    EXPECT_TRUE(device.low2ThresholdMap_.empty());
    EXPECT_TRUE(device.timeValue_.is_not_a_date_time());
    EXPECT_TRUE(device.jsonData_.isNull());
    EXPECT_EQ(device.sampleThread_, nullptr);
    EXPECT_EQ(device.DeviceType(), "vatu_korm1");
    EXPECT_TRUE(device.IsSupportDevice("vatu_korm1"));
    // These two flags are read through ZevoHostAccess, as DeviceProbe does not open them. A new
    // device has its socket flag set but no data ready.
    EXPECT_TRUE(ZevoHostAccess::socketFlag(device));
    EXPECT_FALSE(ZevoHostAccess::dataReady(device));
    EXPECT_FALSE(device.UseControllerDb());
    // The id stays 0 until Init gives the device one, which TestHost::attach does.
    EXPECT_EQ(device.DataId(), 0u);
    EXPECT_EQ(device.RefreshStatus(), 0);
    unsigned char buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(device.process_data(7, buffer, 4), 0);
}

TEST(DeviceModel, GetValueIsNeverReady) {
    DeviceProbe device;
    // Low indexes and the largest unsigned value alike must throw; no index is accepted on a
    // device without data.
    for (unsigned index : {0u, 1u, 22u, 0xFFFFFFFFu}) {
        try {
            // A normal return runs into ADD_FAILURE, and an exception of another type passes the
            // catch and fails the test too.
            device.Get_Value(index, "any");
            ADD_FAILURE() << "Get_Value returned for index " << index;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "数据未就绪");
        }
    }
}

TEST(DeviceModel, HasNoChildDevices) {
    DeviceProbe device;
    EXPECT_EQ(device.GetChildVDevice(0), nullptr);
    EXPECT_EQ(device.GetChildVDevice(12345), nullptr);
    EXPECT_TRUE(device.GetAllChildVDevices().empty());
}

TEST(ProviderChain, EachCallBuildsItsOwnProvider) {
    auto first = get_providers();
    auto second = get_providers();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Both lists are still alive, so differing addresses prove two objects rather than reused
    // memory.
    EXPECT_NE(first[0].get(), second[0].get());
    // The list holds the sole reference: get_providers keeps none for itself.
    EXPECT_EQ(first[0].use_count(), 1);
}

TEST(ProviderChain, DevicesAreDistinctAndOutliveTheirProvider) {
    auto providers = get_providers();
    auto* provider = dynamic_cast<ZevoSocketDeviceProvider*>(providers[0].get());
    ASSERT_NE(provider, nullptr);
    // create() hands over a raw pointer, and the caller owns the device.
    std::unique_ptr<ZevoSocketDevice> a(provider->create());
    std::unique_ptr<ZevoSocketDevice> b(provider->create());
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(dynamic_cast<vatu_korm1*>(a.get()), nullptr);

    // Drops the list's reference to the provider, so the raw provider pointer must not be used
    // from here on. The devices are initialised only afterwards.
    providers.clear();
    TestHost host;
    // The empty address leaves the key out of the configuration altogether.
    host.attach(*a, 300, "");
    host.attach(*b, 301, "");
    EXPECT_EQ(a->DataId(), 300u);
    EXPECT_EQ(b->DataId(), 301u);
}

}  // namespace
