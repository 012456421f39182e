// The metrics text: each family once with its HELP and TYPE, the samples a
// run's figures give, and label values escaped.
#include <gtest/gtest.h>

#include "standin/live/metrics_text.h"

#include <limits>
#include <memory>

namespace standin {
namespace {

// The newlines put around both strings make this a whole-line match: a sample ending in 2 is not
// found inside one ending in 25. The one before the text lets its first line match too, while the
// last line matches only if the text itself ends with a newline.
bool hasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Three devices for three situations: 300 online with a name and values, 301 offline with
// failures, 302 known by its id alone. The forwarding figures of the host stay unset here, and the
// first test relies on that.
MetricsInput sampleInput() {
    MetricsInput input;
    DeviceStatus online;
    online.dataId = 300;
    online.state = "online";
    online.rounds = 12;
    // The half second is exact in a double, so the text must give all eleven digits and not a
    // rounded or exponent form.
    online.lastRoundSeconds = 1798189205.5;
    // One record of four values. Their positions become the instance labels 3000244 to 3000247, in
    // order. 0.1f must come out as 0.1, not as the longer decimal it has when widened to double,
    // and the last two need the spellings NaN and -Inf.
    online.analogInputs = {
        {21.5f, 0.1f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}};
    auto labels = std::make_shared<DeviceLabels>();
    // Holds each character that needs escaping in a label value: quotes, a backslash before the 1,
    // and a line break before roof.
    labels->name = "AHU \"north\"\\1\nroof";
    online.labels = labels;
    DeviceStatus offline;
    offline.dataId = 301;
    offline.state = "offline";
    offline.rounds = 2;
    offline.failedPasses = 5;
    // The causes add up to failedPasses, 4 + 1 = 5. The text is expected to give one sample per
    // cause.
    offline.failedByCause = {{"time-out", 4}, {"error", 1}};
    offline.lastRoundSeconds = 1798189000;
    // Labels without a name give no name label.
    offline.labels = std::make_shared<DeviceLabels>();
    DeviceStatus waiting;
    // The state is left at its default, which has to be counted as never-polled, and the round
    // count at 0, which still gives a sample.
    waiting.dataId = 302;
    input.devices = {online, offline, waiting};
    input.host.historyRowsSaved = 14;
    RequestLatency latency;
    // The three durations part the buckets: 0.003 lies between 0.0025 and 0.005, 0.2 below 0.25,
    // and 7.0 above 2.5.
    latency.record("metrics", 0.003);
    latency.record("metrics", 0.2);
    latency.record("metrics", 7.0);
    input.latency = latency.snapshot();
    ProcessFigures process;
    process.cpuSeconds = 1.5;
    process.residentBytes = 4096;
    process.openFds = 9;
    input.process = process;
    return input;
}

TEST(MetricsText, DevicesTheirCausesAndStates) {
    const std::string text = metricsText(sampleInput());
    for (const char* line : {
             "# TYPE zevo_device_rounds_total counter",
             "zevo_device_rounds_total{data_id=\"300\"} 12",
             "zevo_device_rounds_total{data_id=\"301\"} 2",
             "zevo_device_rounds_total{data_id=\"302\"} 0",
             "# TYPE zevo_device_failed_passes_total counter",
             "zevo_device_failed_passes_total{data_id=\"301\",cause=\"time-out\"} 4",
             "zevo_device_failed_passes_total{data_id=\"301\",cause=\"error\"} 1",
             "# TYPE zevo_devices gauge",
             "zevo_devices{state=\"online\"} 1",
             "zevo_devices{state=\"failing\"} 0",
             "zevo_devices{state=\"offline\"} 1",
             "zevo_devices{state=\"never-polled\"} 1",
             "zevo_history_rows_saved_total 14",
         }) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
    // Searches for the bare family name, so a HELP or TYPE line without a sample would fail here
    // as well.
    EXPECT_EQ(text.find("zevo_history_rows_forwarded_total"), std::string::npos)
        << "no forwarding, no figure";
    EXPECT_EQ(text.find("zevo_history_forward_backlog_rows"), std::string::npos);
}

TEST(MetricsText, EachDeviceIsUpOrNotWithItsLastRoundAndItsAnalogInputs) {
    const std::string text = metricsText(sampleInput());
    for (const char* line : {
             "# TYPE zevo_device_up gauge",
             "zevo_device_up{data_id=\"300\",name=\"AHU \\\"north\\\"\\\\1\\nroof\"} 1",
             "zevo_device_up{data_id=\"301\"} 0",
             "zevo_device_up{data_id=\"302\"} 0",
             "# TYPE zevo_device_last_round_timestamp_seconds gauge",
             "zevo_device_last_round_timestamp_seconds{data_id=\"300\"} 1798189205.5",
             "zevo_device_last_round_timestamp_seconds{data_id=\"301\"} 1798189000",
             "# TYPE zevo_device_analog_input gauge",
             "zevo_device_analog_input{data_id=\"300\",instance=\"3000244\"} 21.5",
             "zevo_device_analog_input{data_id=\"300\",instance=\"3000245\"} 0.1",
             "zevo_device_analog_input{data_id=\"300\",instance=\"3000246\"} NaN",
             "zevo_device_analog_input{data_id=\"300\",instance=\"3000247\"} -Inf",
         }) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
    // Before a round there is no time to give, before a record no value.
    EXPECT_EQ(text.find("zevo_device_last_round_timestamp_seconds{data_id=\"302\"}"), std::string::npos);
    // The pattern stops before the closing brace because an instance label follows, so a sample of
    // any instance is caught.
    EXPECT_EQ(text.find("zevo_device_analog_input{data_id=\"301\""), std::string::npos);
    EXPECT_EQ(text.find("zevo_device_analog_input{data_id=\"302\""), std::string::npos);
}

// Each bucket counts all requests up to its bound: none by 0.0025, one by 0.005, two by 0.25 and
// still two by 2.5, since 7.0 is longer. The +Inf bucket holds all three and equals the count; the
// sum is 0.003 + 0.2 + 7.0 = 7.203.
TEST(MetricsText, LatencyIsACumulativeHistogram) {
    const std::string text = metricsText(sampleInput());
    for (const char* line : {
             "# TYPE zevo_http_request_duration_seconds histogram",
             "zevo_http_request_duration_seconds_bucket{route=\"metrics\",le=\"0.0025\"} 0",
             "zevo_http_request_duration_seconds_bucket{route=\"metrics\",le=\"0.005\"} 1",
             "zevo_http_request_duration_seconds_bucket{route=\"metrics\",le=\"0.25\"} 2",
             "zevo_http_request_duration_seconds_bucket{route=\"metrics\",le=\"2.5\"} 2",
             "zevo_http_request_duration_seconds_bucket{route=\"metrics\",le=\"+Inf\"} 3",
             "zevo_http_request_duration_seconds_sum{route=\"metrics\"} 7.203",
             "zevo_http_request_duration_seconds_count{route=\"metrics\"} 3",
         }) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
}

TEST(MetricsText, ForwardedRowsAndProcessFigures) {
    MetricsInput input = sampleInput();
    // Giving these two figures is what makes their families appear; with the plain sample input
    // they must be absent.
    input.host.historyRowsForwarded = 11;
    input.host.historyForwardBacklog = 3;
    const std::string text = metricsText(input);
    for (const char* line : {
             "# TYPE zevo_history_rows_forwarded_total counter",
             "zevo_history_rows_forwarded_total 11",
             "# TYPE zevo_history_forward_backlog_rows gauge",
             "zevo_history_forward_backlog_rows 3",
             "# TYPE process_cpu_seconds_total counter",
             "process_cpu_seconds_total 1.5",
             "process_resident_memory_bytes 4096",
             "process_open_fds 9",
         }) {
        EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    }
}

TEST(MetricsText, LabelValuesAreEscaped) {
    MetricsInput input;
    DeviceStatus device;
    device.dataId = 1;
    // The cause label needs the same escaping as the device name. The backslash and the line break
    // stand side by side, so the expected text has two backslashes for the first and a backslash
    // with n for the second.
    device.failedByCause = {{"odd \"cause\"\\\n", 1}};
    input.devices = {device};
    EXPECT_TRUE(
        hasLine(metricsText(input),
                "zevo_device_failed_passes_total{data_id=\"1\",cause=\"odd \\\"cause\\\"\\\\\\n\"} 1"));
}

TEST(ProcessFiguresOfThisProcess, AreRead) {
    const std::optional<ProcessFigures> figures = readProcessFigures();
    // An assertion that ends the test, because the lines below dereference the optional.
    ASSERT_TRUE(figures.has_value());
    EXPECT_GT(figures->residentBytes, 0u);
    EXPECT_GE(figures->threads, 1u);
    // Standard input, output and error normally take three descriptors already.
    EXPECT_GT(figures->openFds, 2u);
    // Seconds since 1970, so a start time counted from boot would fall far short of this bound.
    EXPECT_GT(figures->startTimeSeconds, 1.7e9);
}

}  // namespace
}  // namespace standin
