// The configuration's reference (host_config_keys.txt, of which man 5
// zevo-host.json and the README's keys' tables are made) names every key
// the reader takes, and no key it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "standin/host/bao_settings_config.h"
#include "standin/runner/config/config_error.h"
#include "standin/runner/config/host_config.h"

namespace {

using KeySet = std::set<std::string>;

// The reference's keys by the path of their table, as the build listed
// them from it ("PATH<TAB>KEY" lines, tools/make-config-reference.sh keys).
std::map<std::string, KeySet> referenceKeys() {
    std::ifstream list(ZEVO_CONFIG_KEYS_LIST);
    EXPECT_TRUE(list) << "cannot read " << ZEVO_CONFIG_KEYS_LIST;
    std::map<std::string, KeySet> tables;
    std::string line;
    while (std::getline(list, line)) {
        const std::size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        tables[line.substr(0, tab)].insert(line.substr(tab + 1));
    }
    return tables;
}

// A text of the keys of `keys` that `others` lacks.
std::string missingFrom(const KeySet& keys, const KeySet& others) {
    std::string missing;
    for (const std::string& key : keys) {
        if (others.count(key) == 0) {
            missing += " " + key;
        }
    }
    return missing;
}

// A configuration holding `key` as null in the table at `path`.
std::string configWith(const std::string& path, const std::string& key) {
    const std::string member = "\"" + key + "\": null";
    if (path == ".") {
        return "{\"devices\": [], " + member + "}";
    }
    if (path == "devices[]") {
        return "{\"devices\": [{\"dataId\": 1, " + member + "}]}";
    }
    if (path == "devices[].points.KEY") {
        return "{\"devices\": [{\"dataId\": 1, \"points\": {\"ai3000244\": {" + member + "}}}]}";
    }
    return "{\"devices\": [{\"dataId\": 1, \"baoSettings\": {\"010101001\": {" + member + "}}}]}";
}

struct KeyTable {
    const char* path;
    KeySet readerKeys;
    const char* refusal;  // what the reader says of a key not in its table
};

// Made when a test runs, after the reader's own sets are.
std::vector<KeyTable> keyTables() {
    return {
        {".", standin::hostConfigKeys(), "unknown key"},
        {"devices[]", standin::deviceConfigKeys(), "unknown key"},
        {"devices[].baoSettings.ID", standin::baoSettingFields(), "unknown field"},
        {"devices[].points.KEY", standin::pointLabelKeys(), "unknown key"},
    };
}

// What the reader says of the configuration, "" when it takes it.
std::string problemOf(const std::string& text) {
    try {
        standin::parseHostConfig(text, "host.json");
        return "";
    } catch (const standin::ConfigError& error) {
        return error.problem();
    }
}

TEST(HostConfigKeys, ReferenceNamesTheKeysOfEveryTableTheReaderTakes) {
    std::map<std::string, KeySet> reference = referenceKeys();
    for (const KeyTable& table : keyTables()) {
        SCOPED_TRACE(table.path);
        ASSERT_FALSE(table.readerKeys.empty());
        EXPECT_EQ(missingFrom(table.readerKeys, reference[table.path]), "")
            << "taken by the reader, not in host_config_keys.txt";
        EXPECT_EQ(missingFrom(reference[table.path], table.readerKeys), "")
            << "in host_config_keys.txt, refused by the reader";
        reference.erase(table.path);
    }
    for (const auto& [path, keys] : reference) {
        ADD_FAILURE() << "host_config_keys.txt has a table " << path << " that no reader's keys are held to";
    }
}

// The reader's key sets are the ones it refuses by: each listed key gets
// past the check of unknown keys (to be refused, if at all, for its null
// value), and a key of no table does not.
TEST(HostConfigKeys, ReaderRefusesByTheKeysItTells) {
    for (const KeyTable& table : keyTables()) {
        SCOPED_TRACE(table.path);
        for (const std::string& key : table.readerKeys) {
            EXPECT_EQ(problemOf(configWith(table.path, key)).find(table.refusal), std::string::npos) << key;
        }
        EXPECT_NE(problemOf(configWith(table.path, "adress")).find(table.refusal), std::string::npos);
    }
}

}  // namespace
