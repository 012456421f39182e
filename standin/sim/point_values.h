// Point values fixed by the user's values file: a JSON object whose member
// names are "TYPE:INSTANCE" (e.g. "3:3000253", "0:3000244") and whose values
// are what the point shows for as long as the simulator runs. A binary
// input's value is 0 or 1 (or false/true), an analog input's any number a
// REAL holds.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "standin/bacnet/codec/object_id.h"

namespace sim {

class PointValues {
public:
    void set(bacnet::ObjectId point, double value) { values_[bacnet::packObjectId(point)] = value; }
    std::optional<double> find(bacnet::ObjectId point) const {
        const auto found = values_.find(bacnet::packObjectId(point));
        return found == values_.end() ? std::nullopt : std::optional<double>(found->second);
    }

private:
    std::unordered_map<std::uint32_t, double> values_;
};

// "TYPE:INSTANCE" with both parts whole decimal numbers, as the values file
// and the command line name a point; nothing for any other text.
std::optional<bacnet::ObjectId> parsePointName(const std::string& name);

// "FILE:LINE:COLUMN: what is wrong", or "FILE: what is wrong" when the
// file cannot be read.
class ValuesFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `path` only names the file in errors.
PointValues parsePointValues(const std::string& text, const std::string& path);
PointValues loadPointValues(const std::string& path);

}  // namespace sim
