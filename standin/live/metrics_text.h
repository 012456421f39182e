// /metrics in the Prometheus text format (version 0.0.4): names carry
// their unit and kind, labels are few and bounded (a data id, a cause's
// kind, a device state, a route).
//
//   zevo_device_rounds_total{data_id}                 counter
//   zevo_device_failed_passes_total{data_id,cause}    counter, causes seen
//   zevo_devices{state}                               gauge, online/failing/offline/never-polled
//   zevo_history_rows_saved_total                     counter
//   zevo_history_rows_forwarded_total                 counter, when forwarding
//   zevo_history_forward_backlog_rows                 gauge, when forwarding
//   zevo_http_request_duration_seconds{route}         histogram
//   process_cpu_seconds_total, process_resident_memory_bytes, ...
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "standin/live/live_source.h"
#include "standin/live/process_figures.h"
#include "standin/live/request_latency.h"

namespace standin {

struct MetricsInput {
    std::vector<DeviceStatus> devices;
    HostFigures host;
    std::map<std::string, RequestLatency::Histogram> latency;
    std::optional<ProcessFigures> process;
};

std::string metricsText(const MetricsInput& input);

// The content type Prometheus expects for this format.
extern const char* const kMetricsContentType;

}  // namespace standin
