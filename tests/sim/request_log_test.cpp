// The request log's lines, and that each is in the file as soon as the
// request is.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "standin/sim/request_log.h"
#include "tests/sim/temp_path.h"

namespace sim {
namespace {

// The address is a number in host order, with the first part of the dotted form in the highest
// octet.
const standin::Ipv4Endpoint kClient{0x0A010203, 50123};  // 10.1.2.3

TEST(RequestLog, WritesOneJsonLinePerRequest) {
    const ReceivedRead whole{{{OBJECT_BINARY_INPUT, 3000253}, PROP_PRESENT_VALUE, std::nullopt}, 7};
    EXPECT_EQ(formatRequestLogLine(whole, kClient),
              R"({"objectType":3,"instance":3000253,"property":85,"arrayIndex":null,"invokeId":7,)"
              R"("source":"10.1.2.3:50123"})");
    // Values near the top of their types: 4294967294 would print as -2 if it went through a signed
    // 32-bit integer, and an invoke ID of 255 has to come out as a number although its type is an
    // octet.
    const ReceivedRead element{{{OBJECT_DEVICE, 4194303}, PROP_OBJECT_NAME, 4294967294u}, 255};
    EXPECT_EQ(formatRequestLogLine(element, kClient),
              R"({"objectType":8,"instance":4194303,"property":77,"arrayIndex":4294967294,"invokeId":255,)"
              R"("source":"10.1.2.3:50123"})");
}

// Opens the file afresh on each call, so it sees what has reached the file and not what a writer
// still holds in its buffer.
std::string contents(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(RequestLog, EachLineIsInTheFileOnceWritten) {
    // The file starts with old text, and the comparison below is with the whole content, so
    // opening the log has to empty it.
    const test::ScratchFile file("request_log_test.jsonl", "left over from an earlier run\n");
    const std::string& path = file.path();
    RequestLog log(path);
    const ReceivedRead read{{{OBJECT_ANALOG_INPUT, 3000244}, PROP_PRESENT_VALUE, std::nullopt}, 1};
    log.write(read, kClient);
    // The log is still open here, so the line must have been written out by write() and not by
    // closing the file.
    EXPECT_EQ(contents(path), formatRequestLogLine(read, kClient) + "\n");
    log.write(read, kClient);
    EXPECT_EQ(contents(path),
              formatRequestLogLine(read, kClient) + "\n" + formatRequestLogLine(read, kClient) + "\n");
}

TEST(RequestLog, NamesAFileItCannotOpen) {
    // The folder does not exist, so opening fails in the constructor and no RequestLog comes into
    // being.
    const std::string path = test::tempPath("no-such-folder/requests.jsonl");
    try {
        RequestLog log(path);
        ADD_FAILURE() << "opened " << path;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  path + ": cannot open the request log: No such file or directory");
    }
}

}  // namespace
}  // namespace sim
