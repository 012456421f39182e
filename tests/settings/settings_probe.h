// The record layer's settings reader on its own: a device whose settings go
// straight to UniDataDevice::InitSetting, without the sampling thread that
// the device's own InitSetting starts (its lines would mix with the
// reader's), and a fresh working directory for the dictionary files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <json/reader.h>

#include "tests/plugin/device_probe.h"
#include "tests/settings/captured_stdout.h"

class SettingsProbe : public DeviceProbe {
public:
    bool readSettings(const Json::Value& setting) { return UniDataDevice::InitSetting(setting); }
};

inline Json::Value parseJson(const std::string& text) {
    Json::Value value;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        throw std::invalid_argument("bad JSON in test: " + errors);
    }
    return value;
}

// The dictionary search looks relative to the process's working directory,
// so each test gets an empty one of its own and the old one back after.
class ScratchDirectory {
public:
    ScratchDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vatu-settings-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a scratch directory");
        }
        path_ = pattern;
        std::filesystem::current_path(path_);
    }

    ~ScratchDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Writes `text` to `relativePath`, creating the directories on the way.
    void write(const std::filesystem::path& relativePath, const std::string& text) const {
        std::filesystem::create_directories(relativePath.parent_path());
        std::ofstream(relativePath, std::ios::binary) << text;
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
