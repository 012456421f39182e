#include "standin/commands/device_discovery.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <json/json.h>

#include "standin/bacnet/client/local_interfaces.h"
#include "standin/bacnet/client/udp_transport.h"
#include "standin/bacnet/codec/bvlc.h"
#include "standin/bacnet/codec/standard_names.h"
#include "standin/history/record_fields.h"

namespace standin {
namespace {

// The time each device gets to give one of its texts.
constexpr std::chrono::milliseconds kTextTimeout{3000};

const char* segmentationName(bacnet::Segmentation segmentation) {
    switch (segmentation) {
        case bacnet::Segmentation::SegmentedBoth:
            return "segmented-both";
        case bacnet::Segmentation::SegmentedTransmit:
            return "segmented-transmit";
        case bacnet::Segmentation::SegmentedReceive:
            return "segmented-receive";
        case bacnet::Segmentation::NoSegmentation:
            return "no-segmentation";
    }
    return "unknown";
}

const char* textKey(bool model) {
    return model ? "model" : "name";
}

std::string oneLine(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

Json::Value deviceJson(const DiscoveredDevice& device) {
    Json::Value json(Json::objectValue);
    json["instance"] = device.found.iAm.device.instance;
    json["address"] = toString(device.found.address);
    json["vendorId"] = device.found.iAm.vendorId;
    json["maxApdu"] = device.found.iAm.maxApduLengthAccepted;
    json["segmentation"] = segmentationName(device.found.iAm.segmentation);
    json["notRead"] = Json::Value(Json::arrayValue);
    for (const bool model : {false, true}) {
        const DeviceText& text = model ? device.texts.model : device.texts.name;
        json[textKey(model)] = text.state == DeviceText::State::Read ? Json::Value(text.text) : Json::Value();
        if (text.state == DeviceText::State::NotRead) {
            json["notRead"].append(textKey(model));
        }
    }
    return json;
}

// The longest label a configuration takes, in characters.
constexpr std::size_t kMaxLabelCharacters = 64;

// A text the device gave, as a label the configuration takes: cut to its
// first 64 characters (never inside one), nothing for an empty one.
std::optional<std::string> labelOf(const DeviceText& text) {
    if (text.state != DeviceText::State::Read || text.text.empty()) {
        return std::nullopt;
    }
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.text.size(); ++at) {
        const bool starts = (static_cast<unsigned char>(text.text[at]) & 0xC0) != 0x80;
        if (starts && ++characters > kMaxLabelCharacters) {
            return text.text.substr(0, at);
        }
    }
    return text.text;
}

// The configuration's key of a polled point (record_fields.h).
std::string pointKey(bacnet::ObjectId object) {
    return object.type == OBJECT_BINARY_INPUT ? binaryInputKey(object.instance - kFirstBinaryInput)
                                              : analogInputKey(object.instance - kFirstAnalogInput);
}

// Each point's object-name and units as the equipment gave them; a point
// that gave neither is left out.
Json::Value pointsJson(const std::vector<PointTexts>& points) {
    Json::Value json(Json::objectValue);
    for (const PointTexts& point : points) {
        Json::Value label(Json::objectValue);
        if (const std::optional<std::string> name = labelOf(point.name)) {
            label["name"] = *name;
        }
        if (point.units) {
            label["units"] = bacnet::engineeringUnitsName(*point.units);
        }
        if (!label.empty()) {
            json[pointKey(point.object)] = label;
        }
    }
    return json;
}

std::string configText(const std::vector<DiscoveredDevice>& devices) {
    Json::Value entries(Json::arrayValue);
    Json::UInt dataId = 1;
    for (const DiscoveredDevice& device : devices) {
        Json::Value entry(Json::objectValue);
        entry["dataId"] = dataId++;
        entry["address"] = toString(device.found.address);
        if (const std::optional<std::string> name = labelOf(device.texts.name)) {
            entry["name"] = *name;
        }
        const Json::Value points = pointsJson(device.texts.points);
        if (!points.empty()) {
            entry["points"] = points;
        }
        entries.append(entry);
    }
    Json::Value config(Json::objectValue);
    config["devices"] = entries;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, config) + "\n";
}

// A text that may hold spaces, quoted so that the line's columns stay
// apart; "-" when the device has none, "not-read" when it did not answer
// in time. Neither is quoted, so no name can pass for them.
std::string column(const DeviceText& text) {
    switch (text.state) {
        case DeviceText::State::Read:
            return oneLine(Json::Value(text.text));
        case DeviceText::State::NotGiven:
            return "-";
        case DeviceText::State::NotRead:
            return "not-read";
    }
    return "-";
}

constexpr const char* kTableHeader = "instance address vendor-id max-apdu segmentation name model\n";

Ipv4Endpoint whoIsTarget(const DiscoveryOptions& options) {
    if (options.to) {
        return *options.to;
    }
    try {
        return Ipv4Endpoint{whoIsBroadcast(options.bind.address, options.interfaceName),
                            bacnet::kBacnetIpDefaultPort};
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(
            std::string(error.what()) +
            "; name an interface with a broadcast address (--interface) or where to ask (--to)");
    }
}

std::string stationText(const bacnet::RemoteStation& station) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t k = 0; k < station.macLength; ++k) {
        text += kDigits[station.mac[k] >> 4];
        text += kDigits[station.mac[k] & 0x0F];
    }
    return text;
}

std::string secondsText(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

}  // namespace

std::string discoveryText(const std::vector<DiscoveredDevice>& devices, DiscoveryFormat format) {
    std::vector<DiscoveredDevice> sorted = devices;
    std::sort(sorted.begin(), sorted.end(), [](const DiscoveredDevice& a, const DiscoveredDevice& b) {
        return a.found.iAm.device.instance < b.found.iAm.device.instance;
    });
    if (format == DiscoveryFormat::Config) {
        return configText(sorted);
    }
    std::string text = format == DiscoveryFormat::Table ? kTableHeader : "";
    for (const DiscoveredDevice& device : sorted) {
        if (format == DiscoveryFormat::Json) {
            text += oneLine(deviceJson(device));
        } else {
            const bacnet::IAmRequest& iAm = device.found.iAm;
            text += std::to_string(iAm.device.instance) + " " + toString(device.found.address) + " " +
                    std::to_string(iAm.vendorId) + " " + std::to_string(iAm.maxApduLengthAccepted) + " " +
                    segmentationName(iAm.segmentation) + " " + column(device.texts.name) + " " +
                    column(device.texts.model);
        }
        text += "\n";
    }
    return text;
}

int runDiscovery(const DiscoveryOptions& options, std::ostream& out, std::ostream& messages) {
    const Ipv4Endpoint target = whoIsTarget(options);
    const bacnet::WhoIsRequest request{options.range};
    // One port, --bind's: the Who-Is leaves from it, the I-Ams come back
    // to it, and each device's texts are read from it too (the client's
    // first session of a device sends from the host's port), so equipment
    // that answers only to the port it knows answers all of them.
    const auto port = std::make_shared<UdpTransport>(options.bind);
    WhoIsSearch search(port, WhoIsSearch::SharedPort{});
    BacnetIpClient client(port, search.handler());
    // A configuration labels the points too: their names and units cost
    // 27 reads more a device, which only it needs.
    DeviceTextReader reader(client, kTextTimeout, DeviceTextReader::kDefaultParallelReads,
                            options.format == DiscoveryFormat::Config ? DeviceTextReader::Points::Read
                                                                      : DeviceTextReader::Points::Skipped);
    if (!search.ask(target, request)) {
        throw std::runtime_error("Who-Is could not be sent to " + toString(target));
    }
    // A device answers each Who-Is that reaches it: its first I-Am counts,
    // and its texts are read at once, while the search goes on. An I-Am of
    // a device outside the range asked (one that announces itself unasked)
    // is left out.
    std::map<std::uint32_t, FoundDevice> found;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(options.seconds));
    while (const auto iAm = search.nextIAm(deadline)) {
        if (bacnet::isAskedBy(request, iAm->iAm.device.instance) &&
            found.emplace(iAm->iAm.device.instance, *iAm).second) {
            reader.add(*iAm);
        }
    }
    // A device found last gets one read's wait; what is not read by then
    // is listed as not read.
    const std::map<std::uint32_t, DeviceTexts> texts = reader.finish(deadline + kTextTimeout);
    for (const RoutedIAm& routed : search.routedIAms()) {
        if (!bacnet::isAskedBy(request, routed.iAm.device.instance)) {
            continue;
        }
        messages << "zevo-host: device " << routed.iAm.device.instance << " answered through the router at "
                 << toString(routed.router) << " from network " << routed.station.network << ", station "
                 << stationText(routed.station)
                 << ": not listed, the host polls only devices on its own network" << std::endl;
    }
    if (found.empty()) {
        messages << "zevo-host: no device answered within " << secondsText(options.seconds) << " s"
                 << std::endl;
        return 1;
    }
    std::vector<DiscoveredDevice> devices;
    for (const auto& [instance, device] : found) {
        devices.push_back(DiscoveredDevice{device, texts.at(instance)});
    }
    out << discoveryText(devices, options.format) << std::flush;
    return 0;
}

}  // namespace standin
