#include "standin/runner/descriptor_limit.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(DescriptorLimit, SoftLimitCoversTheDevicesAndTheHardLimitThatFallsShortIsTold) {
    const std::string tooFew =
        "only 1000 file descriptors allowed (hard limit); devices beyond about 744 "
        "cannot open their sockets";
    const struct {
        const char* name;
        std::size_t devices;
        rlim_t soft;
        rlim_t hard;
        rlim_t raisedTo;
        std::optional<std::string> warning;
    } cases[] = {
        {"a few devices: room for ten thousand", 3, 1024, 1048576, 10256, std::nullopt},
        {"more than ten thousand", 20000, 1024, 1048576, 20256, std::nullopt},
        {"no hard limit", 20000, 1024, RLIM_INFINITY, 20256, std::nullopt},
        {"a soft limit higher already stays", 3, 500000, 1048576, 500000, std::nullopt},
        {"hard limit below ten thousand, enough for the devices", 500, 1024, 4096, 4096, std::nullopt},
        {"hard limit below the devices' need", 2000, 1024, 1000, 1024, tooFew},
        {"hard limit below the margin", 10, 64, 100, 100,
         "only 100 file descriptors allowed (hard limit); devices beyond about 0 cannot open their sockets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DescriptorPlan plan = planDescriptors(c.devices, c.soft, c.hard);
        EXPECT_EQ(plan.soft, c.raisedTo);
        EXPECT_EQ(plan.warning, c.warning);
    }
}

}  // namespace
}  // namespace standin
