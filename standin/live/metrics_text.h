// /metrics in the Prometheus text format (version 0.0.4): names carry
// their unit and kind, labels are few and bounded (a data id, a cause's
// kind, a device state, a route, an analog input's instance, and on one
// family the device's configured name).
//
//   zevo_device_rounds_total{data_id}                 counter
//   zevo_device_failed_passes_total{data_id,cause}    counter, causes seen
//   zevo_devices{state}                               gauge, online/failing/offline/never-polled
//   zevo_device_up{data_id[,name]}                    gauge, 1 while its last pass completed
//   zevo_device_last_round_timestamp_seconds{data_id} gauge, after its first round
//   zevo_device_analog_input{data_id,instance}        gauge, its last record's values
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
