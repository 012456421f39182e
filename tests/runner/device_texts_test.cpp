// The names of found devices are read side by side, a bounded number at
// once, and all of it ends at the deadline: silent devices cost the search
// one wait in all, and what they did not give is told as not read.
#include "standin/commands/device_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>

#include "standin/bacnet/client/in_memory_transport.h"
#include "tests/runner/scripted_equipment.h"

namespace {

using namespace std::chrono_literals;
using standin::DeviceText;

const standin::Ipv4Endpoint kLocal{0xC6120001, 47808};
const standin::Ipv4Endpoint kAnswering{0xC612000B, 47808};
constexpr std::uint32_t kAnsweringInstance = 9001;
constexpr std::uint32_t kFirstSilentInstance = 100;
constexpr std::uint32_t kSilentDevices = 40;
constexpr std::size_t kParallelReads = 16;
// Far longer than the test: a read that ends did not wait it out.
constexpr auto kReadWait = 120s;

standin::FoundDevice device(standin::Ipv4Endpoint address, std::uint32_t instance) {
    standin::FoundDevice found{address, {}};
    found.iAm.device.instance = instance;
    return found;
}

TEST(DeviceTextReaderTest, ReadsSideBySideAndEndsAtTheDeadlineWithTheSilentDevicesNotRead) {
    auto link = std::make_shared<standin::InMemoryTransport>(kLocal);
    std::mutex asked;
    std::set<std::uint32_t> askedAddresses;
    // The answering device gives its name and has no model; the others
    // never answer.
    link->setPeer([&](const standin::SentDatagram& sent) {
        {
            std::lock_guard<std::mutex> lock(asked);
            askedAddresses.insert(sent.to.address);
        }
        const auto read = testing_support::sentReadProperty(sent.bytes);
        if (!read || sent.to != kAnswering) {
            return;
        }
        link->deliver(sent.to, read->request.property == PROP_OBJECT_NAME
                                   ? testing_support::textAnswer(*read, "AHU \"north\"")
                                   : testing_support::errorAnswer(*read));
    });
    standin::BacnetIpClient client(link);
    standin::DeviceTextReader reader(client, kReadWait, kParallelReads);

    reader.add(device(kAnswering, kAnsweringInstance));
    for (std::uint32_t k = 0; k < kSilentDevices; ++k) {
        reader.add(device({0xC6120100 + k, 47808}, kFirstSilentInstance + k));
    }
    const auto started = std::chrono::steady_clock::now();
    const auto texts = reader.finish(started + 2s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kReadWait / 4);

    ASSERT_EQ(texts.size(), kSilentDevices + 1);
    const standin::DeviceTexts& answering = texts.at(kAnsweringInstance);
    EXPECT_EQ(answering.name, (DeviceText{DeviceText::State::Read, "AHU \"north\""}));
    EXPECT_EQ(answering.model, (DeviceText{DeviceText::State::NotGiven, ""}));
    for (std::uint32_t k = 0; k < kSilentDevices; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(texts.at(kFirstSilentInstance + k).name.state, DeviceText::State::NotRead);
        EXPECT_EQ(texts.at(kFirstSilentInstance + k).model.state, DeviceText::State::NotRead);
    }
    // The answering device, then as many silent ones as there are readers:
    // neither one at a time nor all at once.
    std::lock_guard<std::mutex> lock(asked);
    EXPECT_EQ(askedAddresses.size(), 1 + kParallelReads);
}

}  // namespace
