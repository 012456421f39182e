// A records or events file across log rotation: reopened by its path
// while devices write, with or without the file renamed in between, every
// line lands whole in the old file or the new one, none is written over,
// and a file that was there keeps what it held.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "standin/runner/outputs/line_sink.h"
#include "tests/support/scratch_directory.h"

namespace {

using testing_support::fileLines;
using testing_support::ScratchDirectory;

// Standard error into a file for as long as it lives: every reopen says
// so there, thousands of times here.
class StandardErrorToFile {
public:
    explicit StandardErrorToFile(const std::string& path)
        : saved_(::dup(STDERR_FILENO)), file_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
        ::dup2(file_, STDERR_FILENO);
    }
    ~StandardErrorToFile() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(file_);
    }

private:
    int saved_;
    int file_;
};

TEST(LineSinkTest, AnExistingFileIsAppendedToNotEmptied) {
    const ScratchDirectory scratch;
    const std::string path = scratch.write("records.jsonl", "a line of the last run\n");
    {
        standin::LineSink sink(path);
        sink.write("the first line of this run");
    }
    EXPECT_EQ(fileLines(path),
              (std::vector<std::string>{"a line of the last run", "the first line of this run"}));
}

struct Rotation {
    const char* name;
    // Renames the file before every this many reopens; 0: never.
    int renameEvery;
};

TEST(LineSinkTest, ReopeningWhileLinesAreWrittenLosesNoLine) {
    constexpr int kWriters = 4;
    constexpr int kLinesEach = 20000;
    for (const Rotation& rotation :
         {Rotation{"reopened_without_renaming", 0}, Rotation{"renamed_between_reopens", 3}}) {
        SCOPED_TRACE(rotation.name);
        const ScratchDirectory scratch;
        const std::string path = scratch.file("records.jsonl");
        std::vector<std::string> renamed;
        {
            const StandardErrorToFile messages(scratch.file("stderr.txt"));
            standin::LineSink sink(path);
            std::vector<std::thread> writers;
            for (int writer = 0; writer < kWriters; ++writer) {
                writers.emplace_back([&sink, writer] {
                    for (int line = 0; line < kLinesEach; ++line) {
                        sink.write("{\"writer\":" + std::to_string(writer) +
                                   ",\"line\":" + std::to_string(line) + "}");
                    }
                });
            }
            // Rotates until the writers are done, as fast as it can.
            std::atomic<bool> writing{true};
            std::thread done([&writers, &writing] {
                for (std::thread& writer : writers) {
                    writer.join();
                }
                writing = false;
            });
            for (int reopens = 1; writing; ++reopens) {
                if (rotation.renameEvery != 0 && reopens % rotation.renameEvery == 0) {
                    renamed.push_back(path + "." + std::to_string(renamed.size() + 1));
                    ASSERT_EQ(std::rename(path.c_str(), renamed.back().c_str()), 0);
                }
                sink.reopen();
            }
            done.join();
            EXPECT_EQ(sink.lostLines(), 0u);
        }
        renamed.push_back(path);
        // Each writer's lines, in the order the files were written, are
        // every line it wrote, once, in its order.
        std::vector<int> nextLine(kWriters, 0);
        for (const std::string& file : renamed) {
            for (const std::string& line : fileLines(file)) {
                int writer = -1;
                int number = -1;
                ASSERT_EQ(std::sscanf(line.c_str(), "{\"writer\":%d,\"line\":%d}", &writer, &number), 2)
                    << file << ": torn line " << line;
                ASSERT_TRUE(writer >= 0 && writer < kWriters) << line;
                ASSERT_EQ(number, nextLine[writer])
                    << file << ": a line of writer " << writer << " is missing";
                ++nextLine[writer];
            }
        }
        EXPECT_EQ(nextLine, std::vector<int>(kWriters, kLinesEach));
    }
}

}  // namespace
