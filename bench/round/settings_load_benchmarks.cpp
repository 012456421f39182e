// Reading a 10,000-entry mode-1 dictionary: the device's whole InitSetting
// (file search, parse, tables, log lines) against a bare read_ini of the
// same file, the floor that any reader of this format pays.
#include <benchmark/benchmark.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "bench/round/bench_device.h"
#include "bench/round/dictionary_directory.h"

namespace {

void BM_ReadIniDictionary(benchmark::State& state) {
    const std::string& file = bench::dictionaryFile();
    for (auto _ : state) {
        boost::property_tree::ptree dictionary;
        boost::property_tree::read_ini(file, dictionary);
        benchmark::DoNotOptimize(dictionary);
    }
    state.counters["entries"] = static_cast<double>(bench::kDictionaryEntries);
}
BENCHMARK(BM_ReadIniDictionary)->Unit(benchmark::kMillisecond);

void BM_InitSettingDictionary(benchmark::State& state) {
    bench::dictionaryFile();
    const Json::Value settings(Json::objectValue);
    for (auto _ : state) {
        bench::BenchDevice device;
        device.InitSetting(settings);
        if (device.dictionarySignals() != bench::kDictionaryEntries) {
            state.SkipWithError("the dictionary file did not load");
            return;
        }
    }
    state.counters["entries"] = static_cast<double>(bench::kDictionaryEntries);
}
BENCHMARK(BM_InitSettingDictionary)->Unit(benchmark::kMillisecond);

}  // namespace
