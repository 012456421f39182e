#include "settings/signal_dictionary.h"

#include <unistd.h>

#include <sstream>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "device/log_line.h"
#include "settings/dictionary_file.h"
#include "settings/line_block.h"

namespace vatu {

namespace {

constexpr const char* kIniExtension = ".ini";

// A file named after the device's own data id wins over one named after its
// model, and the site's own ./ini/ over the vendor's ./ini/tarsel/. Only
// existence counts: a file that is there but unreadable still ends the
// search, so a broken dictionary shows up as an error instead of silently
// falling back to another one.
std::string findDictionaryFile(std::uint32_t dataId, const std::string& model) {
    const std::string id = std::to_string(dataId);
    for (const char* directory : {"./ini/", "./ini/tarsel/"}) {
        for (const std::string* stem : {&id, &model}) {
            // YAML comes before INI in each place, though no YAML layout is
            // loaded yet: a YAML file found first gives an empty dictionary.
            for (const char* extension : {".yaml", kIniExtension}) {
                std::string path = directory + *stem + extension;
                if (access(path.c_str(), F_OK) == 0) {
                    return path;
                }
            }
        }
    }
    return std::string();
}

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::char_traits<char>::length(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// "ID,name" splits at its first comma; further commas belong to the name.
// A value without a comma serves as both. The value is taken over, so the
// name keeps its buffer.
std::pair<std::string, std::string> splitAtFirstComma(std::string value) {
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) {
        std::string id = value;
        return {std::move(id), std::move(value)};
    }
    std::string id = value.substr(0, comma);
    value.erase(0, comma + 1);
    return {std::move(id), std::move(value)};
}

// The values are moved out of `dictionary`, which is read once and dropped.
void storeSections(boost::property_tree::ptree& dictionary, AiSignalMap& aiSignals, TextMap& alarmSignalIds,
                   LineBlock& lines) {
    // The AI lines go in by key, each next to the one before, so a large
    // dictionary is not searched once per line. The reader refuses a key
    // twice in a section, so the order of the lines cannot change the
    // outcome.
    boost::property_tree::ptree& aiSection = dictionary.get_child("AI");
    auto next = aiSignals.begin();
    for (auto line = aiSection.ordered_begin(); line != aiSection.not_found(); ++line) {
        next = std::next(
            aiSignals.insert_or_assign(next, line->first, splitAtFirstComma(std::move(line->second.data()))));
    }
    for (const auto& line : dictionary.get_child("ALARM")) {
        const std::string& value = line.second.data();
        const std::string& alarmId =
            alarmSignalIds.insert_or_assign(line.first, value.substr(0, value.find(','))).first->second;
        lines.add("alarmSignalIdMap_ ", line.first, " : ", alarmId);
    }
}

void listAiSignals(std::uint32_t dataId, const AiSignalMap& aiSignals, LineBlock& lines) {
    constexpr std::size_t kLineFrame = sizeof "first: second: name:\n";
    std::size_t listingSize = sizeof "AI 4294967295\n";
    for (const auto& [key, signal] : aiSignals) {
        listingSize += kLineFrame + key.size() + signal.first.size() + signal.second.size();
    }
    lines.reserve(listingSize);
    lines.add("AI ", dataId);
    for (const auto& [key, signal] : aiSignals) {
        lines.add("first:", key, " second:", signal.first, " name:", signal.second);
    }
}

}  // namespace

void loadSignalDictionaries(std::uint32_t dataId, const std::string& model, AiSignalMap& aiSignals,
                            TextMap& alarmSignalIds, std::mutex& tableLock) {
    const std::string path = findDictionaryFile(dataId, model);
    if (path.empty()) {
        logLine("data_id:", dataId, " model:", model, " b ini not found");
    }
    logLine("parse ini/yaml filename:", path);
    if (path.empty()) {
        return;
    }
    LineBlock lines;
    // Every candidate is read alike, so a YAML file that is no file (a
    // FIFO, a directory) or too large is an error as an INI one is, though
    // no YAML layout is loaded.
    std::string content = readDictionaryFile(path);
    if (endsWith(path, kIniExtension)) {
        boost::property_tree::ptree dictionary;
        std::istringstream text(std::move(content));
        try {
            boost::property_tree::read_ini(text, dictionary);
        } catch (const boost::property_tree::ini_parser_error& error) {
            // Named after the file, as the reader names its errors when it
            // opens the file itself.
            throw boost::property_tree::ini_parser_error(error.message(), path, error.line());
        }
        std::lock_guard<std::mutex> tableGuard(tableLock);
        storeSections(dictionary, aiSignals, alarmSignalIds, lines);
    }
    listAiSignals(dataId, aiSignals, lines);
    lines.write();
}

}  // namespace vatu
