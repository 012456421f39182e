// The built plug-in loaded the way a host loads it: by path, its entry point
// by name, its provider by run-time type, its host symbols from this
// process.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <vector>

#include "host/Provider.h"
#include "host/ZevoSocketDevice.h"
#include "standin/host/zevo_host_access.h"
#include "tests/plugin/device_probe.h"

namespace {

using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();

class PluginLoadTest : public testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW: a host symbol or library the plug-in misses fails here,
        // not at the first call that needs it.
        handle = dlopen(VATU_KORM1_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        getProviders = reinterpret_cast<GetProviders>(dlsym(handle, "get_providers"));
        ASSERT_NE(getProviders, nullptr) << dlerror();
    }

    // The plug-in stays loaded: devices' code must not vanish under the
    // test, and a host never unloads a plug-in while it runs either.
    void* handle = nullptr;
    GetProviders getProviders = nullptr;
};

std::string restoredRecord(std::uint32_t dataId, std::size_t size) {
    std::string record(size, '\0');
    record[0] = static_cast<char>(dataId & 0xFF);
    record[1] = static_cast<char>(dataId >> 8);
    for (std::size_t i = 4; i < size; ++i) {
        record[i] = static_cast<char>(i);
    }
    return record;
}

TEST_F(PluginLoadTest, ProviderCreatesDevicesThatRestoreRecords) {
    std::vector<std::shared_ptr<Provider>> providers = getProviders();
    ASSERT_EQ(providers.size(), 1u);
    auto* provider = dynamic_cast<ZevoSocketDeviceProvider*>(providers[0].get());
    ASSERT_NE(provider, nullptr) << "the provider is not a ZevoSocketDeviceProvider to this host";

    std::unique_ptr<ZevoSocketDevice> first(provider->create());
    std::unique_ptr<ZevoSocketDevice> second(provider->create());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first.get(), second.get());
    EXPECT_EQ(first->DeviceType(), "vatu_korm1");

    TestHost host;
    host.attach(*first, 300, "");
    host.attach(*second, 301, "");

    for (const std::size_t size : {45u, 47u}) {
        EXPECT_FALSE(first->LoadFromCache(restoredRecord(300, size)));
    }
    EXPECT_FALSE(ZevoHostAccess::dataReady(*first));
    EXPECT_TRUE(host.observer->calls().empty());

    const std::string stored = restoredRecord(300, 46);
    host.observer->setBatchResult(true);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(first->LoadFromCache(stored));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "rvSize is 0\n");

    const auto calls = host.observer->calls();
    ASSERT_EQ(host.observer->services(),
              (std::vector<std::string>{"SendSP", "Reset", "DoBatchCheckThreshold", "SaveDeviceHistory"}));
    EXPECT_EQ(calls[0].dataId, 300u);
    EXPECT_EQ(calls[0].args["dataType"].asInt(), 5156);
    EXPECT_EQ(calls[0].bytes.size(), 46u);
    EXPECT_FALSE(calls[0].args["delayed"].asBool());
    EXPECT_EQ(calls[3].bytes, calls[0].bytes);
    EXPECT_EQ(std::string(calls[0].bytes.begin(), calls[0].bytes.begin() + 39), stored.substr(0, 39));
    EXPECT_NE(std::string(calls[0].bytes.begin() + 39, calls[0].bytes.end()), stored.substr(39))
        << "the round must stamp the record with its own time";
    EXPECT_TRUE(ZevoHostAccess::thresholdFlag(*first));
    EXPECT_FALSE(ZevoHostAccess::thresholdFlag(*second));
    EXPECT_FALSE(ZevoHostAccess::dataReady(*second));
}

}  // namespace
