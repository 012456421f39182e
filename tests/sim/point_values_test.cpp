// The values file: which points it fixes, and an error with file, line and
// column for everything it cannot mean.
#include <gtest/gtest.h>

#include <string>

#include "standin/sim/point_values.h"
#include "tests/sim/temp_path.h"

namespace sim {
namespace {

// These four are the first and last analog input and the first and last binary input of the
// equipment, so a range that is off by one at either end shows up here.
constexpr bacnet::ObjectId kAi244{OBJECT_ANALOG_INPUT, 3000244};
constexpr bacnet::ObjectId kAi247{OBJECT_ANALOG_INPUT, 3000247};
constexpr bacnet::ObjectId kBi253{OBJECT_BINARY_INPUT, 3000253};
constexpr bacnet::ObjectId kBi271{OBJECT_BINARY_INPUT, 3000271};

TEST(PointValues, FixesTheNamedPointsOnly) {
    const PointValues values = parsePointValues(
        R"({"0:3000244": 23.5, "0:3000247": -4, "3:3000253": 1, "3:3000271": false})", "values.json");
    EXPECT_EQ(values.find(kAi244), 23.5);
    EXPECT_EQ(values.find(kAi247), -4);
    EXPECT_EQ(values.find(kBi253), 1);
    // The file says false, which a binary input takes as 0, just as it takes true as 1.
    EXPECT_EQ(values.find(kBi271), 0);
    EXPECT_FALSE(values.find(bacnet::ObjectId{OBJECT_ANALOG_INPUT, 3000245}));
    EXPECT_FALSE(parsePointValues("{}", "empty.json").find(kAi244));
}

TEST(PointValues, RefusesWhatItCannotMeanWithFileLineAndColumn) {
    struct BadFile {
        std::string text;
        std::string message;
    };
    // The brackets match, so the text is well-formed JSON and the depth alone is the reason to
    // refuse it.
    const std::string deep = std::string(1500, '[') + std::string(1500, ']');
    // Where a key or its value is refused, the column is that of the value. In {"0:3000248": 1}
    // the brace is column 1, the quoted key 2 to 12, the colon 13 and the space 14, so the message
    // says 15. The first two cases give a position and no text, which leaves the wording of plain
    // syntax errors open.
    const BadFile cases[] = {
        {"", "v.json:1:1: "},
        {"{\n  \"0:3000244\": 23.5,\n}", "v.json:3:1: "},
        {"{\"0:3000244\": 1} x", "v.json:1:18: unexpected text after the object"},
        {"[1, 2]", "v.json:1:1: expected an object mapping \"TYPE:INSTANCE\" to a value"},
        {"{\n \"0-3000244\": 1}", "v.json:2:15: \"0-3000244\" is not \"TYPE:INSTANCE\""},
        {"{\"0:\": 1}", "v.json:1:8: \"0:\" is not \"TYPE:INSTANCE\""},
        {"{\"0:3000248\": 1}", "v.json:1:15: \"0:3000248\" is not a point of this equipment"},
        {"{\"8:389001\": 1}", "v.json:1:14: \"8:389001\" is not a point of this equipment"},
        {"{\"3:3000253\": 2}", "v.json:1:15: \"3:3000253\": a binary input's value is 0, 1, false or true"},
        {"{\"3:3000253\": \"1\"}",
         "v.json:1:15: \"3:3000253\": a binary input's value is 0, 1, false or true"},
        {"{\"0:3000244\": true}",
         "v.json:1:15: \"0:3000244\": an analog input's value is a number a REAL holds"},
        {"{\"0:3000244\": 1e39}",
         "v.json:1:15: \"0:3000244\": an analog input's value is a number a REAL holds"},
        {"{\"0:3000244\": null}",
         "v.json:1:15: \"0:3000244\": an analog input's value is a number a REAL holds"},
        {deep, "v.json:1:1: objects or arrays nested too deep"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        try {
            parsePointValues(c.text, "v.json");
            ADD_FAILURE() << "accepted";
        } catch (const ValuesFileError& error) {
            // rfind with start 0 can match at the very beginning or not at all, so this tests that
            // the message starts with the expected text.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

TEST(PointValues, ReadsAFileAndNamesOneItCannotOpen) {
    // The path outlives the inner block. The scratch file is gone when that block ends, so the
    // second load meets a path that was readable a moment before.
    std::string path;
    {
        const test::ScratchFile file("point_values_test.json", R"({"0:3000244": 23.5})");
        path = file.path();
        EXPECT_EQ(loadPointValues(path).find(kAi244), 23.5);
    }
    try {
        loadPointValues(path);
        ADD_FAILURE() << "read a file that is gone";
    } catch (const ValuesFileError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": cannot open: No such file or directory");
    }
}

}  // namespace
}  // namespace sim
