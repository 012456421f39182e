#include "settings/signal_dictionary.h"

#include <unistd.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "device/log_line.h"

namespace vatu {

namespace {

constexpr const char* kIniExtension = ".ini";

// A file named after the device's own data id wins over one named after its
// model, and the site's own ./ini/ over the vendor's ./ini/tarsel/. Only
// existence counts: a file that is there but unreadable still ends the
// search, so a broken dictionary shows up as an error instead of silently
// falling back to another one.
std::string findDictionaryFile(std::uint32_t dataId, const std::string& model)
{
    const std::string id = std::to_string(dataId);
    for (const char* directory : {"./ini/", "./ini/tarsel/"}) {
        for (const std::string* stem : {&id, &model}) {
            // YAML comes before INI in each place, though no YAML layout is
            // read yet: a YAML file found first gives an empty dictionary.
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

bool endsWith(const std::string& text, const char* suffix)
{
    const std::size_t length = std::char_traits<char>::length(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// "ID,name" splits at its first comma; further commas belong to the name.
// A value without a comma serves as both.
std::pair<std::string, std::string> splitAtFirstComma(const std::string& value)
{
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) {
        return {value, value};
    }
    return {value.substr(0, comma), value.substr(comma + 1)};
}

void storeSections(const boost::property_tree::ptree& dictionary, AiSignalMap& aiSignals,
                   TextMap& alarmSignalIds)
{
    for (const auto& line : dictionary.get_child("AI")) {
        aiSignals.insert_or_assign(line.first, splitAtFirstComma(line.second.data()));
    }
    for (const auto& line : dictionary.get_child("ALARM")) {
        const std::string& value = line.second.data();
        const std::string& alarmId =
            alarmSignalIds.insert_or_assign(line.first, value.substr(0, value.find(',')))
                .first->second;
        logLine("alarmSignalIdMap_ ", line.first, " : ", alarmId);
    }
}

}  // namespace

void loadSignalDictionaries(std::uint32_t dataId, const std::string& model, AiSignalMap& aiSignals,
                            TextMap& alarmSignalIds, std::mutex& tableLock)
{
    const std::string path = findDictionaryFile(dataId, model);
    if (path.empty()) {
        logLine("data_id:", dataId, " model:", model, " b ini not found");
    }
    logLine("parse ini/yaml filename:", path);
    if (path.empty()) {
        return;
    }
    if (endsWith(path, kIniExtension)) {
        boost::property_tree::ptree dictionary;
        boost::property_tree::read_ini(path, dictionary);
        std::lock_guard<std::mutex> tableGuard(tableLock);
        storeSections(dictionary, aiSignals, alarmSignalIds);
    }
    logLine("AI ", dataId);
    for (const auto& [key, signal] : aiSignals) {
        logLine("first:", key, " second:", signal.first, " name:", signal.second);
    }
}

}  // namespace vatu
