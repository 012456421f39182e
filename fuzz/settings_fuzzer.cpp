// A device's settings and its dictionary file as anything a site may write:
// the input is a JSON settings object and, after its first NUL byte, the
// text of the device's INI dictionary file (none without a NUL). Each input
// goes through InitSetting in modes 1, 3 and 5, and then through rounds
// whose current values reach every signal the tables name.
//
// The errors that the device passes on to its host by design (the JSON
// library's conversion error, the INI reader's parse error and its missing
// section) are expected outcomes. Anything else that leaves InitSetting or
// a round, and any sanitizer report, is a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "device/vatu_korm1.h"
#include "fuzz/fuzz_check.h"
#include "standin/host/zevo_controller.h"
#include "tests/support/recording_observer.h"

namespace {

constexpr unsigned kDataId = 300;
constexpr const char* kDictionaryPath = "ini/300.ini";

// Values a round hands the passes, edges first: the limits' own
// neighbourhood comes from the settings, the extremes from here.
const std::vector<double> kCurrentValues = {
    0.0,
    -1.0,
    30.0,
    1e38,
    -1e38,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    1e300,
    28.5,
};

// A device whose current values name every signal its tables hold, so that
// each round's pass evaluates all of them.
class FedDevice : public vatu_korm1 {
public:
    void GenJsonData() override {
        jsonData_ = Json::Value(Json::objectValue);
        std::size_t next = offset_++;
        for (const auto& entry : aiSignalMap_) {
            jsonData_[entry.first] = kCurrentValues[next++ % kCurrentValues.size()];
        }
        for (const vatu::ThresholdMap* table :
             {&upThresholdMap_, &up2ThresholdMap_, &lowThresholdMap_, &low2ThresholdMap_}) {
            for (const auto& entry : *table) {
                jsonData_[entry.first] = kCurrentValues[next++ % kCurrentValues.size()];
            }
        }
    }

    void roundWithValues() { RoundDone(); }

private:
    std::size_t offset_ = 0;
};

void writeDictionary(const std::string* text) {
    if (text == nullptr) {
        std::remove(kDictionaryPath);
        return;
    }
    std::ofstream file(kDictionaryPath, std::ios::binary | std::ios::trunc);
    file.write(text->data(), static_cast<std::streamsize>(text->size()));
}

bool parseSettings(const std::string& text, Json::Value& settings) {
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 200;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &settings, &errors);
    } catch (const Json::Exception&) {
        // Nesting past stackLimit is thrown, not reported: settings that
        // no host would read, as a parse error is.
        return false;
    }
}

// The settings with appSetting/b_mode set to `mode`, where they have room
// for it; settings that are no object go in as they came.
Json::Value inMode(const Json::Value& settings, int mode) {
    Json::Value moded = settings;
    if (moded.isObject() &&
        (!moded.isMember("appSetting") || moded["appSetting"].isObject() || moded["appSetting"].isNull())) {
        moded["appSetting"]["b_mode"] = std::to_string(mode);
    }
    return moded;
}

// The device as the host runs it: initialised with the settings as its
// configuration (a configuration the host refuses is the host's matter, so
// then it gets none), given its settings, then two rounds so that alarms
// raised in the first can clear in the second.
void runDevice(const Json::Value& settings) {
    auto observer = std::make_shared<testing_support::RecordingObserver>();
    auto controller = std::make_shared<ZevoController>(observer, nullptr);
    FedDevice device;
    try {
        device.Init(controller, kDataId, settings.isObject() ? settings : Json::Value());
    } catch (const std::invalid_argument&) {
        device.Init(controller, kDataId, Json::Value());
    }
    try {
        device.InitSetting(settings);
    } catch (const Json::LogicError&) {
    } catch (const boost::property_tree::ini_parser_error&) {
    } catch (const boost::property_tree::ptree_bad_path&) {}
    device.roundWithValues();
    device.roundWithValues();
    fuzzing::require(observer->callsOf("SaveDeviceHistory").size() == 2, "every round saves its record");
}

// Corpus and input paths given relative to where the run started, made
// absolute before the harness leaves that directory.
void makePathsAbsolute(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            continue;
        }
        if (char* absolute = realpath(argv[i], nullptr)) {
            argv[i] = absolute;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    makePathsAbsolute(*argc, *argv);
    // The dictionary file lives in a directory of the run's own, found by
    // the device's relative paths.
    static char directory[] = "/tmp/settings_fuzzer.XXXXXX";
    fuzzing::require(mkdtemp(directory) != nullptr && chdir(directory) == 0 && mkdir("ini", 0700) == 0,
                     "the harness has a working directory");
    std::atexit([] {
        std::remove(kDictionaryPath);
        rmdir("ini");
        rmdir(directory);
    });
    // The device's log lines would drown libFuzzer's own output, which
    // goes to standard error.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string settingsText = input.substr(0, split);
    Json::Value settings;
    if (!parseSettings(settingsText, settings)) {
        return -1;
    }
    if (split == std::string::npos) {
        writeDictionary(nullptr);
    } else {
        const std::string dictionary = input.substr(split + 1);
        writeDictionary(&dictionary);
    }

    runDevice(settings);
    for (const int mode : {1, 3, 5}) {
        runDevice(inMode(settings, mode));
    }
    return 0;
}
