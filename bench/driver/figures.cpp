/*
 * Picks a percentile out of repeated measurements, and carries figures to and from JSON files.
 */
#include "bench/driver/figures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <json/reader.h>
#include <json/writer.h>

namespace bench {

double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0.0;
    }
    // Rounds down to an existing sample: ten samples at 0.5 give floor(4.5) = 4, the fifth
    // smallest. The fraction must lie within 0 to 1 to keep the rank inside the vector.
    const auto rank =
        static_cast<std::size_t>(std::floor(fraction * static_cast<double>(samples.size() - 1)));
    // Only this rank has to be in sorted position, so a full sort is unnecessary; the reordering
    // touches the by-value copy.
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(rank), samples.end());
    return samples[rank];
}

void writeJsonFile(const std::string& path, const Json::Value& figures) {
    std::ofstream file(path);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    writer->write(figures, &file);
    file << '\n';
    // A failed open also leaves the stream in a failed state, so one test covers opening and
    // writing.
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

Json::Value readJsonFile(const std::string& path) {
    std::ifstream file(path);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!file || !Json::parseFromStream(builder, file, &value, &errors)) {
        throw std::runtime_error("cannot read " + path + ": " + errors);
    }
    return value;
}

}  // namespace bench
