// The host's stack size reaches the threads started after it is set, by
// whichever library: the plug-in starts its own with std::thread, the
// host's headers use Boost.Thread.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <boost/thread/thread.hpp>
#include <cstddef>
#include <optional>
#include <thread>

#include "standin/os/thread_stack.h"

namespace {

std::size_t ownStackBytes() {
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &bytes);
        pthread_attr_destroy(&attributes);
    }
    return bytes;
}

// Puts the process's thread default back for the tests after this one.
class ThreadStackTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pthread_getattr_default_np(&before_), 0);
        ASSERT_EQ(pthread_attr_getstacksize(&before_, &beforeBytes_), 0);
    }
    void TearDown() override {
        pthread_setattr_default_np(&before_);
        pthread_attr_destroy(&before_);
    }

    std::size_t beforeBytes_ = 0;

private:
    pthread_attr_t before_;
};

TEST_F(ThreadStackTest, ThreadsStartedAfterwardsTakeTheSize) {
    // Each larger than any stack this process's threads had so far: the C
    // library hands a new thread the cached stack of an ended one when that
    // is large enough, whatever size was asked.
    const std::size_t largestSoFarKiB = std::max(beforeBytes_ / 1024, standin::kDefaultThreadStackKiB);
    for (const std::size_t kib : {largestSoFarKiB + 64, largestSoFarKiB + 256}) {
        SCOPED_TRACE(kib);
        ASSERT_EQ(standin::setDefaultThreadStack(kib), std::nullopt);
        std::size_t standardThread = 0;
        std::size_t boostThread = 0;
        std::thread([&standardThread] { standardThread = ownStackBytes(); }).join();
        boost::thread([&boostThread] { boostThread = ownStackBytes(); }).join();
        EXPECT_EQ(standardThread, kib * 1024);
        EXPECT_EQ(boostThread, kib * 1024);
    }
}

}  // namespace
