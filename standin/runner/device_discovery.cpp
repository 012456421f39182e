/*
 * Searches for BACnet devices and prints what answered. A run picks the addresses to ask, sends
 * the same Who-Is to each through one socket, and collects answers in a map keyed by device
 * instance until the deadline. Only then does it ask each device found for its name and model,
 * over the same search object. The formatting half works on the finished list alone and needs no
 * network.
 */
#include "standin/runner/device_discovery.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>

#include <json/json.h>

#include "standin/bacnet/bvlc.h"
#include "standin/bacnet/local_interfaces.h"
#include "standin/bacnet/udp_transport.h"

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
    // Reached only by a value outside the four enumerators; with no default case above, a compiler
    // can warn when an enumerator is added.
    return "unknown";
}

// A text the device did not give becomes JSON null, so its key is present in each line.
Json::Value optionalText(const std::optional<std::string>& text) {
    return text ? Json::Value(*text) : Json::Value(Json::nullValue);
}

std::string oneLine(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer leave out line breaks, and a line break within a text
    // is written as an escape, so the result stays on one line.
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
    json["name"] = optionalText(device.name);
    json["model"] = optionalText(device.model);
    return json;
}

std::string configText(const std::vector<DiscoveredDevice>& devices) {
    Json::Value entries(Json::arrayValue);
    Json::UInt dataId = 1;
    for (const DiscoveredDevice& device : devices) {
        Json::Value entry(Json::objectValue);
        // Data ids count from 1 in the order of the list, which the caller has sorted: instances
        // 389001 and 12 get ids 2 and 1.
        entry["dataId"] = dataId++;
        entry["address"] = toString(device.found.address);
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
// apart; "-" when the device did not give it.
std::string column(const std::optional<std::string>& text) {
    return text ? oneLine(Json::Value(*text)) : "-";
}

std::vector<Ipv4Endpoint> whoIsTargets(const DiscoveryOptions& options) {
    // An address named by the user replaces the broadcasts altogether, so the interfaces are not
    // looked at.
    if (options.to) return {*options.to};
    std::vector<Ipv4Endpoint> targets;
    for (const std::uint32_t broadcast : directedBroadcasts(options.bind.address)) {
        targets.push_back(Ipv4Endpoint{broadcast, bacnet::kBacnetIpDefaultPort});
    }
    if (targets.empty()) {
        throw std::runtime_error("no interface with a broadcast address is bound (" + toString(options.bind) +
                                 "); name the address to ask with --to");
    }
    return targets;
}

}  // namespace

std::string discoveryText(const std::vector<DiscoveredDevice>& devices, DiscoveryFormat format) {
    // The list is the caller's and const, so a copy is sorted.
    std::vector<DiscoveredDevice> sorted = devices;
    std::sort(sorted.begin(), sorted.end(), [](const DiscoveredDevice& a, const DiscoveredDevice& b) {
        return a.found.iAm.device.instance < b.found.iAm.device.instance;
    });
    // A configuration is one document for all devices, while the other formats put out one line
    // per device.
    if (format == DiscoveryFormat::Config) return configText(sorted);
    std::string text;
    for (const DiscoveredDevice& device : sorted) {
        if (format == DiscoveryFormat::Json) {
            text += oneLine(deviceJson(device));
        } else {
            const bacnet::IAmRequest& iAm = device.found.iAm;
            text += std::to_string(iAm.device.instance) + " " + toString(device.found.address) + " " +
                    std::to_string(iAm.vendorId) + " " + std::to_string(iAm.maxApduLengthAccepted) + " " +
                    segmentationName(iAm.segmentation) + " " + column(device.name) + " " +
                    column(device.model);
        }
        text += "\n";
    }
    return text;
}

int runDiscovery(const DiscoveryOptions& options, std::ostream& out) {
    const std::vector<Ipv4Endpoint> targets = whoIsTargets(options);
    const bacnet::WhoIsRequest request{options.range};
    WhoIsSearch search(std::make_unique<UdpTransport>(options.bind, 1));
    for (const Ipv4Endpoint& target : targets) {
        // One target that cannot be sent to ends the whole run, even when others were already
        // asked.
        if (!search.ask(target, request)) {
            throw std::runtime_error("Who-Is could not be sent to " + toString(target));
        }
    }
    // A device answers each Who-Is that reaches it, on each interface it
    // shares with this one: its first I-Am counts. An I-Am of a device
    // outside the range asked (one that announces itself unasked) is left
    // out.
    std::map<std::uint32_t, FoundDevice> found;
    // The seconds are a double, so 2.5 has to be cast to the clock's own ticks. The deadline is
    // set once, after all requests are out, and is shared by all answers. A steady clock keeps it
    // unaffected by changes to the system time.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(options.seconds));
    while (const auto iAm = search.nextIAm(deadline)) {
        if (bacnet::isAskedBy(request, iAm->iAm.device.instance)) {
            // emplace leaves an entry that is already there as it is, which is what keeps the
            // first answer when a device is heard twice.
            found.emplace(iAm->iAm.device.instance, *iAm);
        }
    }
    std::vector<DiscoveredDevice> devices;
    for (const auto& [instance, device] : found) {
        // Devices are read one after another, the name before the model, each with its own
        // timeout: one that gives neither can hold up the output for about 6 s, ten of them for a
        // minute.
        devices.push_back(DiscoveredDevice{device, search.readText(device, PROP_OBJECT_NAME, kTextTimeout),
                                           search.readText(device, PROP_MODEL_NAME, kTextTimeout)});
    }
    // With no device found, the table and JSON lines are empty, but the configuration format still
    // prints a document with an empty "devices" array; the exit status tells the difference.
    out << discoveryText(devices, options.format) << std::flush;
    return devices.empty() ? 1 : 0;
}

}  // namespace standin
