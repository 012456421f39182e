// zevo-host: the stand-in host's runner. Loads a device plug-in, runs the
// devices of a configuration file against their BACnet/IP equipment (or
// the bundled simulator with --demo) and writes what they report.
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/bacnet/client/bacnet_ip_client.h"
#include "standin/bacnet/client/ipv4_endpoint.h"
#include "standin/bacnet/client/udp_transport.h"
#include "standin/command_line/command_line_run.h"
#include "standin/os/service_notifier.h"
#include "standin/os/stop_signals.h"
#include "standin/os/thread_stack.h"
#include "standin/runner/config/command_line.h"
#include "standin/runner/config/config_error.h"
#include "standin/runner/host_run.h"
#include "standin/runner/outputs/line_sink.h"
#include "standin/runner/outputs/line_sink_stream.h"
#include "standin/runner/outputs/plugin_output_redirect.h"
#include "standin/runner/plugin_library.h"
#include "standin/runner/runner_commands.h"

namespace {

constexpr int kFailed = 1;

// A bind that fails (a port in use) throws, naming the address.
std::shared_ptr<standin::BacnetClient> makeBacnetIpClient(const standin::Ipv4Endpoint& bind) {
    return std::make_shared<standin::BacnetIpClient>(std::make_shared<standin::UdpTransport>(bind));
}

// A run of devices; its command line is parsed.
int runDevices(const standin::RunnerOptions& options) {
    // First of all, so that every thread of the run, the plug-in's too,
    // starts with it.
    if (const std::optional<std::string> refused = standin::setDefaultThreadStack(options.threadStackKiB)) {
        standin::reportProblem(standin::LinePriority::error, *refused);
        return kFailed;
    }
    standin::RoundTracker rounds;
    // Before any thread starts, so that every thread inherits the blocked
    // stop signals and only the watcher takes them.
    // The service manager hears of the stop as it begins, not once the
    // devices' last time-outs have run out. The files are reopened at once,
    // on the signals' thread; the configuration is read on the run's own
    // thread, between its waits.
    const auto hangUp = [&rounds, demo = options.demo] {
        standin::reportProblem(standin::LinePriority::info,
                               demo ? "signal SIGHUP: reopening the files written"
                                    : "signal SIGHUP: reopening the files written, reading the config again");
        standin::reopenLineFiles();
        standin::reopenPluginOutput();
        rounds.requestReload();
    };
    const standin::StopSignals stopSignals(
        [&rounds](const std::string& signal) {
            standin::reportProblem(standin::LinePriority::info,
                                   "signal " + signal + ": stopping the devices");
            standin::serviceNotifier().stopping("stopping the devices");
            rounds.requestStop();
        },
        hangUp);
    try {
        return standin::runHost(options, rounds, makeBacnetIpClient);
    } catch (const standin::ConfigError& error) {
        standin::reportProblem(standin::LinePriority::error, error.what());
        return standin::kUsageStatus;
    } catch (const standin::PluginError& error) {
        standin::reportProblem(standin::LinePriority::error, error.what());
        return standin::kUsageStatus;
    } catch (const std::exception& error) {
        standin::reportProblem(standin::LinePriority::error, error.what());
        return kFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Under the journal, bad usage and the commands' messages on standard
    // error are errors there; elsewhere they go out as they are.
    standin::LineSinkBuffer journalLines(standin::standardErrorLines(), standin::LinePriority::error);
    std::ostream journalErrors(&journalLines);
    std::ostream& errors = standin::standardErrorIsJournal() ? journalErrors : std::cerr;
    if (const std::optional<int> status =
            standin::dispatchRunnerCommand(standin::runnerCommands(), arguments, std::cout, errors)) {
        return *status;
    }
    standin::RunnerOptions options;
    const std::unique_ptr<standin::CommandLineGrammar> grammar =
        standin::hostCommandLine(options, standin::runnerCommands());
    return standin::runCommandLine(
        *grammar, arguments, [&options] { return runDevices(options); }, std::cout, errors);
}
