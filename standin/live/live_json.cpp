#include "standin/live/live_json.h"

#include "standin/live/json_text.h"
#include "standin/runner/record_text.h"

namespace standin {
namespace {

// The data type every record of this plug-in is posted with.
constexpr int kRecordDataType = 5156;

void appendStatus(std::string& out, const DeviceStatus& device)
{
    out += "{\"dataId\":";
    out += std::to_string(device.dataId);
    out += ",\"address\":";
    appendJsonString(out, device.address);
    out += ",\"state\":";
    appendJsonString(out, deviceStateName(device.state));
    out += ",\"lastRound\":";
    appendJsonStringOrNull(out, device.lastRound);
    out += ",\"lastCause\":";
    appendJsonStringOrNull(out, device.lastCause);
    out += ",\"rounds\":";
    out += std::to_string(device.rounds);
    out += ",\"failedPasses\":";
    out += std::to_string(device.failedPasses);
    out += '}';
}

void appendRecord(std::string& out, const std::vector<std::uint8_t>& record)
{
    const std::vector<PointReading> points = recordPoints(record);
    if (points.empty()) {
        out += "null";
        return;
    }
    out += "{\"time\":";
    appendJsonString(out, recordTime(record));
    out += ",\"points\":[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        out += i == 0 ? "{\"object\":" : ",{\"object\":";
        appendJsonString(out, points[i].object);
        out += ",\"instance\":";
        out += std::to_string(points[i].instance);
        out += ",\"value\":";
        appendJsonString(out, points[i].value);
        out += '}';
    }
    out += "]}";
}

}  // namespace

const char* deviceStateName(DeviceState state)
{
    switch (state) {
    case DeviceState::Online: return "online";
    case DeviceState::Offline: return "offline";
    case DeviceState::NeverPolled: break;
    }
    return "never polled";
}

std::string devicesJson(const std::vector<DeviceStatus>& devices)
{
    std::string out;
    out.reserve(devices.size() * 160 + 2);
    out += '[';
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        appendStatus(out, devices[i]);
    }
    out += ']';
    return out;
}

std::string deviceJson(const DeviceDetail& detail)
{
    std::string out = "{\"device\":";
    appendStatus(out, detail.status);
    out += ",\"record\":";
    appendRecord(out, detail.latestRecord);
    out += ",\"events\":[";
    // Each event is a line the runner wrote as JSON itself.
    for (std::size_t i = 0; i < detail.recentEvents.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        out += detail.recentEvents[i];
    }
    out += "]}";
    return out;
}

std::string historyRowJson(const HistoryRow& row)
{
    std::string out = "{\"seq\":" + std::to_string(row.seq) + ",\"savedAt\":";
    appendJsonString(out, row.savedAt);
    // The records-file line without its opening brace.
    out += ',';
    out += recordJsonLine(row.dataId, kRecordDataType, row.record).substr(1);
    return out;
}

std::string historyJson(std::uint32_t dataId, const std::vector<HistoryRow>& rows, bool more)
{
    std::string out = "{\"dataId\":" + std::to_string(dataId) + ",\"rows\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        out += historyRowJson(rows[i]);
    }
    out += "],\"more\":";
    out += more ? "true" : "false";
    out += '}';
    return out;
}

}  // namespace standin
