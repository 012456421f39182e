// Mode 1: finding the dictionary file, reading its AI and ALARM sections and
// the lines that show what was found.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <boost/property_tree/ini_parser.hpp>

#include "tests/settings/settings_probe.h"

namespace {

// The candidates in the order they are tried, for data id 300.
const char* const kCandidates[] = {
    "ini/300.yaml",        "ini/300.ini",        "ini/vatu_korm1.yaml",        "ini/vatu_korm1.ini",
    "ini/tarsel/300.yaml", "ini/tarsel/300.ini", "ini/tarsel/vatu_korm1.yaml", "ini/tarsel/vatu_korm1.ini",
};

// A dictionary whose one AI line tells which file was read. The INI reader
// drops a section without lines, so ALARM needs one to be there.
std::string dictionaryNaming(const std::string& file) {
    // The value has no comma, so the reader takes the whole path as both the id and the name of
    // the signal.
    return "[AI]\nsource=" + file + "\n[ALARM]\nfan=010301001\n";
}

// Which of the INI library's errors an action raised.
std::string errorOf(const std::exception_ptr& error) {
    // Rethrowing an empty exception_ptr is undefined, so the case without an error is settled
    // first.
    if (!error) {
        return "none";
    }
    try {
        std::rethrow_exception(error);
    } catch (const boost::property_tree::ini_parser_error&) {
        return "ini_parser_error";
    } catch (const boost::property_tree::ptree_bad_path&) {
        return "ptree_bad_path";
    } catch (...) {
        return "another exception";
    }
}

// Expects an error that was really raised; unlike errorOf it has no answer for an empty pointer.
std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return "";
    }
}

class SignalDictionaryTest : public testing::Test {
protected:
    // Not done in SetUp, because the data id decides the first file names tried and one test needs
    // another id. Each test calls it before reading.
    void attach(unsigned dataId = 300) { host.attach(device, dataId, ""); }

    // Reads the settings in mode 1: what was logged, and the error raised.
    StdoutRun readDictionary() {
        // An empty settings object names no mode, so the device stays in mode 1, the one that
        // looks for a dictionary. The error is kept beside the output, so a test can check what
        // was logged before the reader threw.
        return runCapturingStdout([this] { device.readSettings(Json::Value(Json::objectValue)); });
    }

    ScratchDirectory scratch;
    TestHost host;
    SettingsProbe device;
};

TEST_F(SignalDictionaryTest, FirstExistingCandidateWins) {
    attach();
    // With candidates k..7 present, candidate k is the one read.
    for (int first = 7; first >= 0; --first) {
        const std::string file = kCandidates[first];
        scratch.write(file, dictionaryNaming(file));
        // A YAML round expects an empty table, which the entry from the INI round before it would
        // break.
        device.aiSignalMap_.clear();
        const StdoutRun run = readDictionary();

        // The length check keeps size() - 5 from wrapping around for a shorter name.
        const bool yaml = file.size() > 5 && file.compare(file.size() - 5, 5, ".yaml") == 0;
        // A YAML file is chosen and named in the log, but nothing is loaded from it, so only the
        // AI heading follows. An INI file gives its alarm line first and then the AI listing.
        const std::string expected =
            "parse ini/yaml filename:./" + file + "\n" +
            (yaml ? "AI 300\n"
                  : "alarmSignalIdMap_ fan : 010301001\nAI 300\nfirst:source second:" + file +
                        " name:" + file + "\n");
        EXPECT_EQ(errorOf(run.error), "none") << file;
        EXPECT_EQ(run.out, expected) << "first present: " << file;
        EXPECT_EQ(device.aiSignalMap_.size(), yaml ? 0u : 1u) << file;
    }
}

TEST_F(SignalDictionaryTest, DataIdZeroIsPartOfTheFirstName) {
    attach(0);
    // Were 0 taken for "no id", the search would pass this file by and list the entry of the INI
    // file below.
    scratch.write("ini/0.yaml", "");
    scratch.write("ini/vatu_korm1.ini", dictionaryNaming("ini/vatu_korm1.ini"));
    EXPECT_EQ(readDictionary().out, "parse ini/yaml filename:./ini/0.yaml\nAI 0\n");
}

TEST_F(SignalDictionaryTest, NoCandidateLeavesTheTablesAndReachesTheHost) {
    attach();
    // Finding no dictionary is not an error: the entry stays, no AI listing is logged and the host
    // still gets its InitSetting.
    device.aiSignalMap_["kept"] = {"010101001", "Kept"};
    EXPECT_EQ(readDictionary().out,
              "data_id:300 model:vatu_korm1 b ini not found\n"
              "parse ini/yaml filename:\n");
    EXPECT_EQ(device.aiSignalMap_.size(), 1u);
    EXPECT_EQ(host.observer->services(), std::vector<std::string>{"InitSetting"});
}

TEST_F(SignalDictionaryTest, SectionsSplitAtTheFirstComma) {
    attach();
    // The room line has blanks around the equals sign, which are dropped, and two commas, of which
    // only the first splits: id A1, name "Room temperature,north". The bare line has none, so X1
    // serves as both. The OTHER section is passed over.
    scratch.write("ini/300.ini",
                  "; site dictionary\n"
                  "[AI]\n"
                  "supply_temp=010101001,Supply air temperature\n"
                  "room = A1,Room temperature,north\n"
                  "bare=X1\n"
                  "[OTHER]\n"
                  "ignored=1\n"
                  "[ALARM]\n"
                  "fan_fault=010301001,Fan fault\n"
                  "door=Z9\n");
    // One entry the file replaces and one it does not mention. Both are listed afterwards, as the
    // listing shows the whole table and not just what was read.
    device.aiSignalMap_["bare"] = {"old", "old"};
    device.aiSignalMap_["kept"] = {"010109001", "Kept"};

    // Alarm lines come in file order, fan_fault before door; AI lines come in key order.
    EXPECT_EQ(readDictionary().out,
              "parse ini/yaml filename:./ini/300.ini\n"
              "alarmSignalIdMap_ fan_fault : 010301001\n"
              "alarmSignalIdMap_ door : Z9\n"
              "AI 300\n"
              "first:bare second:X1 name:X1\n"
              "first:kept second:010109001 name:Kept\n"
              "first:room second:A1 name:Room temperature,north\n"
              "first:supply_temp second:010101001 name:Supply air temperature\n");
    EXPECT_EQ(device.alarmSignalIdMap_, (vatu::TextMap{{"door", "Z9"}, {"fan_fault", "010301001"}}));
    EXPECT_EQ(device.aiSignalMap_.at("room"),
              std::make_pair(std::string("A1"), std::string("Room temperature,north")));
    EXPECT_EQ(host.observer->services(), std::vector<std::string>{"InitSetting"});
}

TEST_F(SignalDictionaryTest, BrokenDictionaryLeavesInitSetting) {
    attach();
    // The count shows how far the reader got. The INI library parses the whole file first, so a
    // duplicate key or a line without an equals sign stores nothing, not even the good first line.
    // A missing section shows only later: AI is stored before ALARM is looked up, which leaves two
    // entries in the first case and one in the second.
    const struct {
        const char* name;
        std::string text;
        const char* error;
        std::size_t aiEntriesKept;
    } cases[] = {
        {"no ALARM section", "[AI]\na=010101001,A\nb=010102001,B\n", "ptree_bad_path", 2},
        {"empty ALARM section", "[AI]\na=010101001,A\n[ALARM]\n; none yet\n", "ptree_bad_path", 1},
        {"no AI section", "[ALARM]\nf=010301001\n", "ptree_bad_path", 0},
        {"duplicate key", "[AI]\na=010101001,A\na=010102001,B\n[ALARM]\n", "ini_parser_error", 0},
        {"line without =", "[AI]\njust text\n[ALARM]\n", "ini_parser_error", 0},
    };
    for (const auto& c : cases) {
        scratch.write("ini/300.ini", c.text);
        device.aiSignalMap_.clear();
        host.observer->clear();
        const StdoutRun run = readDictionary();
        EXPECT_EQ(errorOf(run.error), c.error) << c.name;
        // Neither the AI listing nor the host's settings follow.
        EXPECT_EQ(run.out, "parse ini/yaml filename:./ini/300.ini\n") << c.name;
        EXPECT_EQ(device.aiSignalMap_.size(), c.aiEntriesKept) << c.name;
        EXPECT_TRUE(host.observer->calls().empty()) << c.name;
    }
}

// What is there under the name may be no file at all. Each ends the
// search with the reader's error, at once: a FIFO is not waited on, a
// device is not read without end. A YAML candidate, though nothing is
// loaded from it, is held to the same.
TEST_F(SignalDictionaryTest, UnreadableFirstCandidateEndsTheSearch) {
    attach();
    // A readable candidate further down the list. If the search went on past the unreadable one,
    // this name would appear in the log and its entry in the table.
    scratch.write("ini/vatu_korm1.ini", dictionaryNaming("ini/vatu_korm1.ini"));
    const struct {
        const char* name;
        std::function<bool(const std::string&)> make;
        const char* problem;
    } cases[] = {
        {"directory", [](const std::string& path) { return std::filesystem::create_directories(path); },
         "not a regular file"},
        {"FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; },
         "not a regular file"},
        {"character device", [](const std::string& path) { return symlink("/dev/null", path.c_str()) == 0; },
         "not a regular file"},
        {"symbolic link to /dev/zero",
         [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; },
         "not a regular file"},
        {"file larger than 64 MiB",
         [](const std::string& path) {
             // An empty file stretched to 67108865 bytes, one more than 64 MiB, without writing
             // the content.
             std::ofstream(path).close();
             return truncate(path.c_str(), (off_t{64} << 20) + 1) == 0;
         },
         "larger than 64 MiB"},
    };
    for (const std::string path : {"ini/300.ini", "ini/300.yaml"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(path + ": " + c.name);
            // Both names are cleared, since each case needs the path free and a leftover YAML file
            // would be found before the INI one. remove_all accepts a name that does not exist,
            // and removes a symbolic link itself, not its target.
            std::filesystem::remove_all("ini/300.ini");
            std::filesystem::remove_all("ini/300.yaml");
            // Fatal, because without the object in place the search would rightly move on and the
            // checks below would mean nothing.
            ASSERT_TRUE(c.make(path));
            device.aiSignalMap_.clear();
            const StdoutRun run = readDictionary();
            EXPECT_EQ(errorOf(run.error), "ini_parser_error");
            // Boost's message is the file name, a colon and the problem; a line number would stand
            // between them only if one had been given.
            EXPECT_EQ(messageOf(run.error), "./" + path + ": " + c.problem);
            // The name is logged before the file is refused, so the log tells which candidate
            // ended the search.
            EXPECT_EQ(run.out, "parse ini/yaml filename:./" + path + "\n");
            EXPECT_TRUE(device.aiSignalMap_.empty());
        }
    }
}

}  // namespace
