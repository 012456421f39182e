// Summaries of repeated measurements, and where a driver's figures go.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

namespace bench {

// The value below which `fraction` of the samples lie (0.5: the median);
// 0 for no samples.
double percentile(std::vector<double> samples, double fraction);

// Writes `figures` as a JSON document; throws std::runtime_error naming the
// file when it cannot be written.
void writeJsonFile(const std::string& path, const Json::Value& figures);

// The JSON document of a file a driver wrote; throws std::runtime_error
// naming the file when it cannot be read.
Json::Value readJsonFile(const std::string& path);

}  // namespace bench
