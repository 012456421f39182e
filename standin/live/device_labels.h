// What a device and its points are called where the host shows them (the
// live view's pages, its API and its metrics): the "name" and "points" of
// the device's entry in the configuration. They only label; the plug-in
// never sees them.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace standin {

struct PointLabel {
    std::optional<std::string> name;
    // The standard's engineering-units name ("degrees-celsius"), or what
    // the configuration says instead.
    std::optional<std::string> units;

    bool operator==(const PointLabel& other) const { return name == other.name && units == other.units; }
};

struct DeviceLabels {
    std::optional<std::string> name;
    // By the point's key ("bi3000253", "ai3000244": recordPointKeys()),
    // only the points the configuration labels.
    std::map<std::string, PointLabel> points;

    bool operator==(const DeviceLabels& other) const { return name == other.name && points == other.points; }
};

}  // namespace standin
