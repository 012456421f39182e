#include "standin/live/metrics_text.h"

#include <charconv>

namespace standin {

const char* const kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

namespace {

// The shortest text that reads back as `value`, in %g's form (0.0005, not
// 5e-04).
void appendNumber(std::string& out, double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general);
    out.append(text, result.ptr);
}

void appendNumber(std::string& out, std::uint64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// A label value as the format wants it: backslash, quote and newline
// escaped.
void appendLabelValue(std::string& out, const std::string& value) {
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

template <typename Number>
void appendSample(std::string& out, const char* name, Number value) {
    out += name;
    out += ' ';
    appendNumber(out, value);
    out += '\n';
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
        const auto prefix = [&out, &route = route](const char* suffix) {
            out += "zevo_http_request_duration_seconds";
            out += suffix;
            out += "{route=";
            appendLabelValue(out, route);
        };
        for (std::size_t i = 0; i < RequestLatency::kBucketBounds.size(); ++i) {
            prefix("_bucket");
            out += ",le=\"";
            appendNumber(out, RequestLatency::kBucketBounds[i]);
            out += "\"} ";
            appendNumber(out, histogram.atOrBelow[i]);
            out += '\n';
        }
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
    out.reserve(input.devices.size() * 90 + 4096);
    appendDevices(out, input.devices);
    appendFamily(out, "zevo_history_rows_saved_total", "counter", "Records committed to the local history.");
    appendSample(out, "zevo_history_rows_saved_total", input.host.historyRowsSaved);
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
