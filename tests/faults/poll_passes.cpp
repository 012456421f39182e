/*
 * Rebuilds a device's polling passes from the flat list of recorded host calls and checks the
 * records posted against the answers received. pollPasses walks the calls once and adds each
 * request, answer and post to the newest pass. PollPass::complete compares that pass with the
 * order of the vatu instance tables, and its result decides whether a post is the pass's own or a
 * stray. expectRecordsFromCompletePasses then reads the finished passes, so the calls must be in
 * the order they were made.
 */
#include "tests/faults/poll_passes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "acquisition/point_table.h"
#include "device/vatu_korm1_Data_t.h"

namespace faults {
namespace {

using testing_support::PointId;

std::vector<PointId> pointsInOrder() {
    std::vector<PointId> points;
    for (const std::uint32_t instance : vatu::kBinaryInputInstances) {
        points.push_back(PointId{OBJECT_BINARY_INPUT, instance});
    }
    for (const std::uint32_t instance : vatu::kAnalogInputInstances) {
        points.push_back(PointId{OBJECT_ANALOG_INPUT, instance});
    }
    return points;
}

bool samePoint(const PointId& a, const PointId& b) {
    return a.type == b.type && a.instance == b.instance;
}

// Needs a complete pass: the answers are dereferenced unchecked and taken by position, binary
// inputs first, then analog inputs.
void expectRecordHoldsAnswers(const std::vector<std::uint8_t>& bytes, const PollPass& pass,
                              std::size_t passIndex) {
    // Must come before the copy, which would otherwise run past the end of the record when given
    // too many bytes.
    ASSERT_EQ(bytes.size(), sizeof(vatu_korm1_Data_t)) << "pass " << passIndex;
    vatu_korm1_Data_t record;
    std::copy(bytes.begin(), bytes.end(), record.bytes());
    for (std::size_t k = 0; k < vatu_korm1_Data_t::kBinaryInputs; ++k) {
        // Only the low byte of the answer counts, so an answer of 0x101 would match a stored 1.
        EXPECT_EQ(record.bi[k], *pass.answers[k] & 0xFFu) << "pass " << passIndex << ", binary input " << k;
    }
    for (std::size_t j = 0; j < vatu_korm1_Data_t::kAnalogInputs; ++j) {
        // Compares bit patterns, so no rounding or tolerance can hide a difference.
        EXPECT_EQ(record.aiBits(j), *pass.answers[vatu_korm1_Data_t::kBinaryInputs + j])
            << "pass " << passIndex << ", analog input " << j;
    }
}

}  // namespace

bool PollPass::complete() const {
    static const std::vector<PointId> points = pointsInOrder();
    return requested.size() == points.size() && answers.size() == points.size() &&
           std::equal(requested.begin(), requested.end(), points.begin(), samePoint) &&
           std::all_of(answers.begin(), answers.end(), [](const auto& answer) { return answer.has_value(); });
}

std::vector<PollPass> pollPasses(const std::vector<standin::HostCall>& calls, std::uint32_t dataId) {
    const PointId first{OBJECT_BINARY_INPUT, vatu::kBinaryInputInstances[0]};
    std::vector<PollPass> passes;
    for (const standin::HostCall& call : calls) {
        if (call.dataId != dataId) {
            continue;
        }
        if (call.service == "Send_Read_Property_Request_Address") {
            const PointId point{static_cast<BACnetObjectType>(call.args["objectType"].asUInt()),
                                call.args["instance"].asUInt()};
            // A repeated request for the first point also opens a new pass; the one before it
            // stays as it was, incomplete if answers were still due.
            if (samePoint(point, first)) {
                passes.emplace_back();
            }
            if (!passes.empty()) {
                passes.back().requested.push_back(point);
            }
        } else if (call.service == "Receive" && !passes.empty()) {
            // A wait that brought nothing still takes a place, which keeps answers[k] in step with
            // requested[k].
            std::optional<std::uint32_t> answer;
            if (call.args["received"].asBool()) {
                answer = call.args["value"].asUInt();
            }
            passes.back().answers.push_back(answer);
        } else if (call.service == "SendSP" && !passes.empty()) {
            PollPass& pass = passes.back();
            // Completeness is judged at the moment of the post: a record sent after 22 of the 23
            // answers is stray, even if the last answer follows.
            if (pass.complete() && !pass.posted) {
                pass.posted = call.bytes;
            } else {
                pass.strayPosts.push_back(call.bytes);
            }
        }
    }
    return passes;
}

void expectRecordsFromCompletePasses(const std::vector<PollPass>& passes) {
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const PollPass& pass = passes[i];
        EXPECT_TRUE(pass.strayPosts.empty())
            << pass.strayPosts.size() << " record(s) posted by pass " << i << " that are not its own";
        if (pass.complete()) {
            // Ends the whole check at the first complete pass without a record, so later passes
            // are not looked at.
            ASSERT_TRUE(pass.posted.has_value()) << "complete pass " << i << " posted no record";
            expectRecordHoldsAnswers(*pass.posted, pass, i);
        }
    }
}

std::size_t countFailed(const std::vector<PollPass>& passes) {
    return static_cast<std::size_t>(
        std::count_if(passes.begin(), passes.end(), [](const PollPass& pass) { return pass.failed(); }));
}

// Stray posts do not count here.
std::size_t countPosted(const std::vector<PollPass>& passes) {
    return static_cast<std::size_t>(std::count_if(
        passes.begin(), passes.end(), [](const PollPass& pass) { return pass.posted.has_value(); }));
}

}  // namespace faults
