// A test with one device attached to a recording host, data id 300 and no
// equipment address, so that no poll ever runs.
#pragma once

#include <gtest/gtest.h>

#include "tests/plugin/device_probe.h"

template <typename Device>
class HostedDeviceTest : public testing::Test {
protected:
    void SetUp() override { host.attach(device, 300, ""); }

    TestHost host;
    Device device;
};
