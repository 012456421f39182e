#include "standin/bacnet/reply_check.h"

#include <limits>

#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(PresentValueBits, IntegersAsTheyAreRealsAsTheirBitPattern) {
    struct Case {
        const char* name;
        bacnet::ApplicationValue value;
        std::optional<std::uint32_t> bits;
    };
    const Case cases[] = {
        {"enumerated inactive", bacnet::Enumerated{0}, 0u},
        {"enumerated active", bacnet::Enumerated{1}, 1u},
        {"unsigned max", bacnet::Unsigned{0xFFFFFFFF}, 0xFFFFFFFFu},
        {"boolean false", bacnet::Boolean{false}, 0u},
        {"boolean true", bacnet::Boolean{true}, 1u},
        {"real 1.0", bacnet::Real{1.0f}, 0x3F800000u},
        {"real +inf", bacnet::Real{std::numeric_limits<float>::infinity()}, 0x7F800000u},
        {"signed", bacnet::Signed{-1}, std::nullopt},
        {"double", bacnet::Double{1.0}, std::nullopt},
        {"null", bacnet::Null{}, std::nullopt},
        {"string", bacnet::CharacterString{"1"}, std::nullopt},
        {"object id", bacnet::ObjectId{OBJECT_DEVICE, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(presentValueBits(c.value), c.bits) << c.name;
    }
}

}  // namespace
}  // namespace standin
