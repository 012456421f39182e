/*
 * Turns the live source's device states, records and history rows into the API's JSON by appending
 * to one string, without building a document tree. The three public functions write the outer
 * object or array and its commas; the helpers above them each append one complete value, so they
 * can be nested wherever a value is due. Text held as plain strings is escaped through json_text,
 * while event and history lines are already JSON and go in as they are.
 */
#include "standin/live/live_json.h"

#include "standin/history/record_fields.h"
#include "standin/history/record_text.h"
#include "standin/live/json_text.h"

namespace standin {
namespace {

void appendOptionalText(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        appendJsonString(out, *text);
    } else {
        out += "null";
    }
}

// A device without labels and one whose labels name no points both give {}, so a reader of the
// answer can index "points" without a null check.
void appendPointLabels(std::string& out, const DeviceLabels* labels) {
    out += '{';
    if (labels != nullptr) {
        bool first = true;
        for (const auto& [key, label] : labels->points) {
            if (!first) {
                out += ',';
            }
            first = false;
            appendJsonString(out, key);
            out += ":{\"name\":";
            appendOptionalText(out, label.name);
            out += ",\"units\":";
            appendOptionalText(out, label.units);
            out += '}';
        }
    }
    out += '}';
}

void appendStatus(std::string& out, const DeviceStatus& device) {
    out += "{\"dataId\":";
    out += std::to_string(device.dataId);
    out += ",\"name\":";
    // `labels` may be null, so the name is reached through a test; a device without labels and one
    // with labels but no name both give null.
    appendOptionalText(out, device.labels ? device.labels->name : std::nullopt);
    out += ",\"address\":";
    appendJsonString(out, device.address);
    out += ",\"state\":";
    appendJsonString(out, device.state);
    out += ",\"lastRound\":";
    // These two are plain strings, where empty stands for "none yet" and becomes null; the name
    // above is an optional, so an empty name that is set would stay "".
    appendJsonStringOrNull(out, device.lastRound);
    out += ",\"lastCause\":";
    appendJsonStringOrNull(out, device.lastCause);
    out += ",\"rounds\":";
    out += std::to_string(device.rounds);
    out += ",\"failedPasses\":";
    out += std::to_string(device.failedPasses);
    out += ",\"recentPasses\":{\"completed\":";
    out += std::to_string(device.recentPassesCompleted);
    out += ",\"of\":";
    out += std::to_string(device.recentPasses);
    out += "},\"points\":";
    appendPointLabels(out, device.labels.get());
    out += '}';
}

// A binary input's present-value is 0 or 1; a byte that is neither shows
// as its number rather than as a guess.
std::string binaryText(std::uint8_t value) {
    // For example 1 gives "active", 0 gives "inactive" and 7 gives "7".
    return value == 1 ? "active" : value == 0 ? "inactive" : std::to_string(value);
}

void appendPoint(std::string& out, const char* object, std::uint32_t instance, const std::string& value) {
    out += "{\"object\":";
    appendJsonString(out, object);
    out += ",\"instance\":";
    out += std::to_string(instance);
    out += ",\"value\":";
    appendJsonString(out, value);
    out += '}';
}

// `savedAt` empty: a record posted in this run; else the history row's.
void appendRecord(std::string& out, const std::vector<std::uint8_t>& bytes, const std::string& savedAt) {
    // Bytes that do not decode, as when there is no record to show, make the whole record null;
    // this is decided before anything is appended, so no half-written object is left behind.
    const std::optional<RecordFields> record = decodeRecord(bytes);
    if (!record) {
        out += "null";
        return;
    }
    out += "{\"time\":";
    appendJsonString(out, record->time);
    out += ",\"from\":";
    // The history arm ends in a colon and leaves the value to the `if` below: both must test
    // `savedAt` the same way, or the JSON breaks.
    out += savedAt.empty() ? "\"posted\"" : "\"history\",\"savedAt\":";
    if (!savedAt.empty()) {
        appendJsonString(out, savedAt);
    }
    out += ",\"points\":[";
    for (std::size_t k = 0; k < kRecordBinaryInputs; ++k) {
        if (k != 0) {
            out += ',';
        }
        // The instance is the first one plus the index: the header's example 3000253 is the point
        // at k = 0 if that is where the inputs start. Changing the order of `bi` would rename the
        // points.
        appendPoint(out, "binary-input", kFirstBinaryInput + static_cast<std::uint32_t>(k),
                    binaryText(record->bi[k]));
    }
    for (std::size_t j = 0; j < kRecordAnalogInputs; ++j) {
        // The comma needs no test for the first element because the binary inputs have been
        // written before it.
        out += ',';
        appendPoint(out, "analog-input", kFirstAnalogInput + static_cast<std::uint32_t>(j),
                    analogText(record->ai[j]));
    }
    out += "]}";
}

}  // namespace

std::string devicesJson(const std::vector<DeviceStatus>& devices) {
    std::string out;
    // A guess at the size that spares regrowing the string: 10,000 devices reserve 1,600,002
    // bytes. A longer answer still fits, at the cost of a reallocation.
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

std::string deviceJson(const DeviceDetail& detail) {
    std::string out = "{\"device\":";
    appendStatus(out, detail.status);
    out += ",\"record\":";
    appendRecord(out, detail.latestRecord, detail.latestRecordSavedAt);
    out += ",\"events\":";
    // null says that no events are kept, [] that they are kept but there are none yet. This early
    // return has to close the outer object itself.
    if (!detail.eventsKept) {
        out += "null}";
        return out;
    }
    out += '[';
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

// `more` is taken from the caller, since the rows given here are already cut to the limit and
// cannot show it.
std::string historyJson(std::uint32_t dataId, const std::vector<HistoryRow>& rows, bool more) {
    std::string out = "{\"dataId\":" + std::to_string(dataId) + ",\"rows\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        out += historyJsonLine(rows[i]);
    }
    out += "],\"more\":";
    out += more ? "true" : "false";
    out += '}';
    return out;
}

}  // namespace standin
