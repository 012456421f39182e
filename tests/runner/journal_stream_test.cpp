/*
 * Checks on a real temporary file that isJournalStream accepts a "device:inode" text only if both
 * numbers are those fstat gives for the descriptor.
 */
#include "standin/runner/outputs/journal_stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace standin {
namespace {

// JOURNAL_STREAM values for the file of `fd`, and whether each names it.
TEST(JournalStreamTest, NamesTheFileOnlyByItsExactDeviceAndInode) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = ::fileno(file);
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    const std::string device = std::to_string(status.st_dev);
    const std::string inode = std::to_string(status.st_ino);
    // The wrong values are near misses: one number off by one, text after the inode, a missing
    // half. The swapped pair is right only if the two numbers happen to be equal, so its answer is
    // computed.
    const struct {
        std::string value;
        bool names;
    } cases[] = {
        {device + ":" + inode, true},
        {device + ":" + std::to_string(status.st_ino + 1), false},
        {std::to_string(status.st_dev + 1) + ":" + inode, false},
        {inode + ":" + device, status.st_dev == status.st_ino},
        {device + ":" + inode + "x", false},
        {device + ":" + inode + ":", false},
        {device, false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isJournalStream(c.value.c_str(), fd), c.names) << "JOURNAL_STREAM=" << c.value;
    }
    EXPECT_FALSE(isJournalStream(nullptr, fd));
    std::fclose(file);
    // The text still has the right numbers, but the descriptor can no longer be looked up.
    EXPECT_FALSE(isJournalStream((device + ":" + inode).c_str(), fd)) << "a closed descriptor";
}

}  // namespace
}  // namespace standin
