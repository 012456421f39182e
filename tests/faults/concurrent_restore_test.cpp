// Records restored from cache on host threads while the device polls real
// equipment (bacnet-sim over loopback), every saved record going to a
// SQLite history as the runner keeps it. Run under TSan this shows the two
// meet without a race; in every build it shows that each history row is
// the record its round posted, and that a restored record is posted whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "device/vatu_korm1_Data_t.h"
#include "standin/history/history_store.h"
#include "standin/host/ttime_text.h"
#include "tests/faults/loopback_host.h"
#include "tests/faults/poll_passes.h"
#include "tests/faults/simulator.h"
#include "tests/support/history_rows.h"
#include "tests/support/scratch_directory.h"

namespace faults {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kId = 440;
constexpr std::size_t kRestoringThreads = 4;
constexpr std::size_t kTimeOffset = offsetof(vatu_korm1_Data_t, time);

// Binary inputs hold 0 or 1 when polled, so a byte of 0xA0 + thread marks
// a restored record; its analog inputs carry the thread and a sequence
// number.
constexpr std::uint8_t kRestoredMark = 0xA0;

Bytes restoredRecord(std::size_t thread, std::uint32_t sequence) {
    vatu_korm1_Data_t record;
    std::memset(record.bytes(), 0, sizeof record);
    record.setDataId(kId);
    std::memset(record.bi, kRestoredMark + static_cast<int>(thread), sizeof record.bi);
    for (std::size_t j = 0; j < vatu_korm1_Data_t::kAnalogInputs; ++j) {
        record.setAiBits(j, (static_cast<std::uint32_t>(thread) << 24) | sequence);
    }
    return Bytes(record.bytes(), record.bytes() + sizeof record);
}

// Records every call, and saves each saved record to a history as the
// runner does, on the thread of the round that saves it.
class SavingObserver : public testing_support::RecordingObserver {
public:
    explicit SavingObserver(const std::string& path) : RecordingObserver(true), history_(path) {}

    bool saveHistory(std::uint32_t dataId, standin::RecordBytes record) override {
        if (record.size == sizeof(vatu_korm1_Data_t)) {
            history_.append(dataId, standin::ttimeText(record.data + kTimeOffset), record.copy());
        }
        return RecordingObserver::saveHistory(dataId, record);
    }

private:
    standin::HistoryStore history_;
};

std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::size_t completePasses(const std::vector<standin::HostCall>& calls) {
    const std::vector<PollPass> passes = pollPasses(calls, kId);
    return static_cast<std::size_t>(
        std::count_if(passes.begin(), passes.end(), [](const PollPass& pass) { return pass.complete(); }));
}

// What the equipment answered for each point in any pass.
std::vector<std::set<std::uint32_t>> answersByPoint(const std::vector<standin::HostCall>& calls) {
    std::vector<std::set<std::uint32_t>> answers(vatu_korm1_Data_t::kBinaryInputs +
                                                 vatu_korm1_Data_t::kAnalogInputs);
    for (const PollPass& pass : pollPasses(calls, kId)) {
        for (std::size_t i = 0; i < pass.answers.size() && i < answers.size(); ++i) {
            if (pass.answers[i]) {
                answers[i].insert(*pass.answers[i]);
            }
        }
    }
    return answers;
}

// A polled round posts only a pass that no restore overtook, so every
// point of its record is an answer of the equipment, never a restored value.
void expectEveryFieldAnswered(const Bytes& posted, const std::vector<std::set<std::uint32_t>>& answers) {
    vatu_korm1_Data_t record;
    std::memcpy(record.bytes(), posted.data(), sizeof record);
    for (std::size_t k = 0; k < vatu_korm1_Data_t::kBinaryInputs; ++k) {
        EXPECT_EQ(answers[k].count(record.bi[k]), 1u) << "binary input " << k;
    }
    for (std::size_t j = 0; j < vatu_korm1_Data_t::kAnalogInputs; ++j) {
        EXPECT_EQ(answers[vatu_korm1_Data_t::kBinaryInputs + j].count(record.aiBits(j)), 1u)
            << "analog input " << j;
    }
}

TEST(ConcurrentRestore, RestoresOnHostThreadsWhileTheDevicePolls) {
    Simulator equipment({"--bind", "127.0.0.1:0"});
    const unsigned short port = equipment.port();
    ASSERT_NE(port, 0);
    testing_support::ScratchDirectory scratch;
    const std::string history = scratch.file("history.db");
    LoopbackHost host(std::make_shared<SavingObserver>(history));
    auto device = host.createDevice(kId, loopbackAddress(port), 1000);

    std::atomic<bool> stop{false};
    std::vector<std::set<Bytes>> given(kRestoringThreads);
    std::vector<std::thread> restorers;
    for (std::size_t t = 0; t < kRestoringThreads; ++t) {
        restorers.emplace_back([&, t] {
            for (std::uint32_t sequence = 0; !stop; ++sequence) {
                const Bytes record = restoredRecord(t, sequence);
                if (device->LoadFromCache(record.data(), static_cast<int>(record.size()))) {
                    given[t].insert(Bytes(record.begin(), record.begin() + kTimeOffset));
                }
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    // Two polled rounds: the first starts with the restores, the second
    // after the device's pause, in the middle of them.
    const bool polled = [&] {
        // The restores record thousands of calls a second. A copy of them
        // all at each look holds the recorder's lock, which every call of
        // the device and of the restores waits for, longer as the record
        // grows, and slows the passes this waits for. Each look takes only
        // the new calls, and keeps the poll's own.
        std::size_t seen = 0;
        std::vector<standin::HostCall> pollCalls;
        // Two rounds take some 6 s; the deadline only ends a hang.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<standin::HostCall> fresh = host.observer->callsFrom(seen);
            seen += fresh.size();
            std::copy_if(
                fresh.begin(), fresh.end(), std::back_inserter(pollCalls), [](const standin::HostCall& call) {
                    return call.service == "Send_Read_Property_Request_Address" || call.service == "Receive";
                });
            if (completePasses(pollCalls) >= 2) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }();
    stop = true;
    for (std::thread& restorer : restorers) {
        restorer.join();
    }
    device.reset();
    ASSERT_TRUE(polled);

    // Each round's history row is the record that round posted: posts and
    // rows alternate, and each row equals the post before it.
    const auto calls = host.observer->calls();
    std::optional<Bytes> lastPost;
    std::vector<Bytes> posts;
    for (const standin::HostCall& call : calls) {
        if (call.service == "SendSP") {
            ASSERT_FALSE(lastPost.has_value()) << "a record was posted before the last one was saved";
            lastPost = call.bytes;
            posts.push_back(call.bytes);
        } else if (call.service == "SaveDeviceHistory") {
            ASSERT_TRUE(lastPost.has_value()) << "a history row without a posted record";
            EXPECT_EQ(call.bytes, *lastPost);
            lastPost.reset();
        }
    }
    EXPECT_FALSE(lastPost.has_value()) << "the last posted record was never saved";
    const auto rows =
        testing_support::queryRows(history, "SELECT lower(hex(record)) FROM history ORDER BY seq");
    ASSERT_EQ(rows.size(), posts.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], hex(posts[i])) << "history row " << i;
    }

    // Every restore posts once, whole; a complete pass posts once unless a
    // restore overwrote the record while it ran.
    std::size_t givenCount = 0;
    for (const auto& records : given) {
        givenCount += records.size();
    }
    EXPECT_GT(givenCount, 0u);
    EXPECT_GE(posts.size(), givenCount);
    EXPECT_LE(posts.size(), givenCount + completePasses(calls));
    std::set<Bytes> restoredSeen;
    const auto answers = answersByPoint(calls);
    for (const Bytes& post : posts) {
        const Bytes untimed(post.begin(), post.begin() + kTimeOffset);
        const std::size_t thread = post[4] >= kRestoredMark ? post[4] - kRestoredMark : kRestoringThreads;
        if (thread < kRestoringThreads && given[thread].count(untimed) == 1) {
            restoredSeen.insert(untimed);
        } else {
            expectEveryFieldAnswered(post, answers);
        }
    }
    EXPECT_EQ(restoredSeen.size(), givenCount) << "a restored record was not posted whole";
}

}  // namespace
}  // namespace faults
