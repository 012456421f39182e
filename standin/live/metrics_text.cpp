/*
 * Builds the metrics page by appending to one string: a family's HELP and TYPE lines, then its
 * samples directly after them, as the text format wants a family's lines in one group. metricsText
 * sets the order of the groups and leaves out those whose figures are absent. The number helpers
 * are overloads, so the type of a value decides how it is spelled. Nothing is kept between calls.
 */
#include "standin/live/metrics_text.h"

#include <charconv>
#include <cmath>

namespace standin {

const char* const kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

namespace {

// The shortest text that reads back as `value`, in %g's form (0.0005, not
// 5e-04).
void appendNumber(std::string& out, double value) {
    // The longest shortest-form double takes 24 characters (-1.7976931348623157e+308), so 32 are
    // enough. to_chars writes no terminating zero: result.ptr marks the end.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general);
    out.append(text, result.ptr);
}

// Seconds since the epoch in full (1798189205.5, not 1.7981892055e+09),
// as people and other exporters write them.
void appendSeconds(std::string& out, double seconds) {
    // Fixed form spells out the whole integer part, so this size rests on the value being a clock
    // time: 1798189205.5 takes 12 characters.
    char text[48];
    const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed);
    out.append(text, result.ptr);
}

// A measured single as the device sent it: its own shortest text, not the
// digits a double would add (0.1, not 0.10000000149011612), and the
// format's words for the values that are no number.
void appendNumber(std::string& out, float value) {
    // Both cases are taken before to_chars, which would spell them "nan" and "inf".
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "+Inf" : "-Inf";
        return;
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general);
    out.append(text, result.ptr);
}

// Callers turn other integers into std::uint64_t first: a 32-bit data id converts equally well to
// double, float and this type, so the call would be ambiguous. The largest value has 20 digits.
void appendNumber(std::string& out, std::uint64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// A label value as the format wants it: backslash, quote and newline
// escaped.
void appendLabelValue(std::string& out, const std::string& value) {
    // The surrounding quotes are written here, so callers stop at the equals sign: Pump "A" comes
    // out as "Pump \"A\"".
    out += '"';
    for (const char c : value) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    out += '"';
}

// Call this once for a family, before its first sample. The help text goes out unescaped, so it
// must hold no newline or backslash.
void appendFamily(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// For a family with a single sample and no labels. The type of `value` picks the appendNumber
// overload, so a 64-bit count stays exact instead of passing through a double.
template <typename Number>
void appendSample(std::string& out, const char* name, Number value) {
    out += name;
    out += ' ';
    appendNumber(out, value);
    out += '\n';
}

// Leaves the label set open: the caller adds further labels, each with its leading comma, and must
// write the closing brace itself.
void appendDataId(std::string& out, const char* name, const DeviceStatus& device) {
    out += name;
    out += "{data_id=\"";
    appendNumber(out, std::uint64_t{device.dataId});
    out += '"';
}

// Whether each device polls, and what it last measured. Its configured
// name rides on zevo_device_up alone, so that a query joins it in by data
// id rather than every series carrying a text.
void appendDeviceValues(std::string& out, const std::vector<DeviceStatus>& devices) {
    appendFamily(out, "zevo_device_up", "gauge",
                 "1 while the device's last pass completed, else 0; labelled with its configured name.");
    for (const DeviceStatus& device : devices) {
        appendDataId(out, "zevo_device_up", device);
        // Either the labels or the name in them may be missing; the sample then carries the data
        // id alone, as in zevo_device_up{data_id="7"} 1.
        if (device.labels && device.labels->name) {
            out += ",name=";
            appendLabelValue(out, *device.labels->name);
        }
        // Only "online" gives 1; "failing", "offline" and "never polled" all give 0.
        out += device.state == "online" ? "} 1\n" : "} 0\n";
    }
    appendFamily(
        out, "zevo_device_last_round_timestamp_seconds", "gauge",
        "When the device last completed a round, in seconds since the Unix epoch; absent before one.");
    for (const DeviceStatus& device : devices) {
        // A device without a round gets no sample, because a 0 would read as a round in 1970.
        if (device.lastRoundSeconds) {
            appendDataId(out, "zevo_device_last_round_timestamp_seconds", device);
            out += "} ";
            appendSeconds(out, *device.lastRoundSeconds);
            out += '\n';
        }
    }
    appendFamily(out, "zevo_device_analog_input", "gauge",
                 "Each analog input's value in the device's last record, by its instance.");
    for (const DeviceStatus& device : devices) {
        if (!device.analogInputs) {
            continue;
        }
        // The values lie in the record's order, so the label is the position added to
        // kFirstAnalogInput: the first value gets kFirstAnalogInput itself, the third that plus 2.
        for (std::size_t j = 0; j < kRecordAnalogInputs; ++j) {
            appendDataId(out, "zevo_device_analog_input", device);
            out += ",instance=\"";
            appendNumber(out, std::uint64_t{kFirstAnalogInput + j});
            out += "\"} ";
            appendNumber(out, (*device.analogInputs)[j]);
            out += '\n';
        }
    }
}

void appendDevices(std::string& out, const std::vector<DeviceStatus>& devices) {
    appendFamily(out, "zevo_device_rounds_total", "counter",
                 "Rounds the device completed: records posted by a poll.");
    for (const DeviceStatus& device : devices) {
        out += "zevo_device_rounds_total{data_id=\"";
        appendNumber(out, std::uint64_t{device.dataId});
        out += "\"} ";
        appendNumber(out, device.rounds);
        out += '\n';
    }
    appendFamily(out, "zevo_device_failed_passes_total", "counter",
                 "Passes the device abandoned, by the kind of their cause.");
    for (const DeviceStatus& device : devices) {
        // A cause has a series only once it is in the device's list, so a device with an empty
        // list writes no line here.
        for (const auto& [cause, count] : device.failedByCause) {
            out += "zevo_device_failed_passes_total{data_id=\"";
            appendNumber(out, std::uint64_t{device.dataId});
            out += "\",cause=";
            appendLabelValue(out, cause);
            out += "} ";
            appendNumber(out, count);
            out += '\n';
        }
    }
    // Every state is written, none of its devices or not, so that a query
    // sees a 0 rather than no series.
    struct StateCount {
        // `state` is the word compared with DeviceStatus::state and `label` the one written out;
        // they differ for "never polled", whose label has a hyphen. A state renamed in the runner
        // must be renamed here too.
        const char* state;
        const char* label;
        std::uint64_t devices;
    };
    StateCount counts[] = {{"online", "online", 0},
                           {"failing", "failing", 0},
                           {"offline", "offline", 0},
                           {"never polled", "never-polled", 0}};
    for (const DeviceStatus& device : devices) {
        for (StateCount& count : counts) {
            // The comparison adds 1 or 0. A state that matches no entry is counted nowhere, and
            // the gauges then sum to less than the number of devices.
            count.devices += device.state == count.state;
        }
    }
    appendFamily(out, "zevo_devices", "gauge", "Devices by state.");
    for (const StateCount& count : counts) {
        out += "zevo_devices{state=\"";
        out += count.label;
        out += "\"} ";
        appendNumber(out, count.devices);
        out += '\n';
    }
}

void appendLatency(std::string& out, const std::map<std::string, RequestLatency::Histogram>& latency) {
    appendFamily(out, "zevo_http_request_duration_seconds", "histogram",
                 "Live view requests from their header's arrival to their answer's last byte, by route.");
    for (const auto& [route, histogram] : latency) {
        // Writes the start of a sample up to the route label and leaves the braces open for `le`.
        // `&route = route` makes a named reference because C++17 does not let a lambda capture a
        // structured binding directly.
        const auto prefix = [&out, &route = route](const char* suffix) {
            out += "zevo_http_request_duration_seconds";
            out += suffix;
            out += "{route=";
            appendLabelValue(out, route);
        };
        // The format wants cumulative buckets and nothing is summed here, so atOrBelow must
        // already be cumulative: 3 requests within the first bound and 2 more within the second
        // are stored as 3 and 5.
        for (std::size_t i = 0; i < RequestLatency::kBucketBounds.size(); ++i) {
            prefix("_bucket");
            out += ",le=\"";
            appendNumber(out, RequestLatency::kBucketBounds[i]);
            out += "\"} ";
            appendNumber(out, histogram.atOrBelow[i]);
            out += '\n';
        }
        // The format requires the +Inf bucket to equal _count, so both are written from
        // histogram.count.
        prefix("_bucket");
        out += ",le=\"+Inf\"} ";
        appendNumber(out, histogram.count);
        out += '\n';
        prefix("_sum");
        out += "} ";
        appendNumber(out, histogram.sum);
        out += '\n';
        prefix("_count");
        out += "} ";
        appendNumber(out, histogram.count);
        out += '\n';
    }
}

void appendProcess(std::string& out, const ProcessFigures& process) {
    appendFamily(out, "process_cpu_seconds_total", "counter", "User and system CPU time spent, in seconds.");
    appendSample(out, "process_cpu_seconds_total", process.cpuSeconds);
    appendFamily(out, "process_start_time_seconds", "gauge",
                 "Start time of the process since the Unix epoch, in seconds.");
    appendSample(out, "process_start_time_seconds", process.startTimeSeconds);
    appendFamily(out, "process_resident_memory_bytes", "gauge", "Resident memory size, in bytes.");
    appendSample(out, "process_resident_memory_bytes", process.residentBytes);
    appendFamily(out, "process_virtual_memory_bytes", "gauge", "Virtual memory size, in bytes.");
    appendSample(out, "process_virtual_memory_bytes", process.virtualBytes);
    appendFamily(out, "process_open_fds", "gauge", "Open file descriptors.");
    appendSample(out, "process_open_fds", process.openFds);
    appendFamily(out, "process_max_fds", "gauge", "The limit of open file descriptors.");
    appendSample(out, "process_max_fds", process.maxFds);
    appendFamily(out, "process_threads", "gauge", "Threads of the process.");
    appendSample(out, "process_threads", process.threads);
}

}  // namespace

std::string metricsText(const MetricsInput& input) {
    std::string out;
    // About 90 bytes a device for its counts, 400 for its values.
    out.reserve(input.devices.size() * 490 + 4096);
    appendDevices(out, input.devices);
    appendDeviceValues(out, input.devices);
    appendFamily(out, "zevo_history_rows_saved_total", "counter", "Records committed to the local history.");
    appendSample(out, "zevo_history_rows_saved_total", input.host.historyRowsSaved);
    // The whole family is left out when nothing is forwarded, so that a 0 here means forwarding
    // with no row confirmed yet.
    if (input.host.historyRowsForwarded) {
        appendFamily(out, "zevo_history_rows_forwarded_total", "counter",
                     "History rows the central database has confirmed.");
        appendSample(out, "zevo_history_rows_forwarded_total", *input.host.historyRowsForwarded);
    }
    if (input.host.historyForwardBacklog) {
        appendFamily(out, "zevo_history_forward_backlog_rows", "gauge",
                     "History rows saved and not known to be on the central database (every row until it "
                     "first answers).");
        appendSample(out, "zevo_history_forward_backlog_rows", *input.host.historyForwardBacklog);
    }
    appendLatency(out, input.latency);
    if (input.process) {
        appendProcess(out, *input.process);
    }
    return out;
}

}  // namespace standin
