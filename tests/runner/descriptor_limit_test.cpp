/*
 * Checks, row by row, the soft limit on open files that planDescriptors picks and the warning that
 * goes with it. The wanted limit is 10,000 or the number of devices, whichever is more, plus 256:
 * 3 devices give 10256 and 20000 give 20256. A soft limit already higher stays, and a hard limit
 * below the wanted one caps it, with a warning when the devices do not fit under it.
 */
#include "standin/runner/supervision/descriptor_limit.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(DescriptorLimit, SoftLimitCoversTheDevicesAndTheHardLimitThatFallsShortIsTold) {
    // 974 is 1000 less the 10 descriptors open now and the 16 still to come.
    const std::string tooFew =
        "only 1000 file descriptors allowed (hard limit); devices beyond about 974 "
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
        {"hard limit below the devices' need", 2000, 512, 1000, 1000, tooFew},
        {"hard limit below what the host keeps open", 10, 16, 20, 20,
         "only 20 file descriptors allowed (hard limit); devices beyond about 0 cannot open their sockets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten open now, as at a start; sixteen more to come.
        const DescriptorPlan plan = planDescriptors(c.devices, c.soft, c.hard, 10);
        EXPECT_EQ(plan.soft, c.raisedTo);
        EXPECT_EQ(plan.warning, c.warning);
    }
}

}  // namespace
}  // namespace standin
