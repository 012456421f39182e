#include "standin/runner/host_run.h"

#include <atomic>
#include <optional>

#include "standin/history/connection_uri.h"
#include "standin/history/history_forwarder.h"
#include "standin/history/history_store.h"
#include "standin/host/zevo_controller.h"
#include "standin/live/connection_room.h"
#include "standin/live/live_view.h"
#include "standin/live/page_assets.h"
#include "standin/os/service_notifier.h"
#include "standin/os/temporary_directory.h"
#include "standin/runner/config/config_error.h"
#include "standin/runner/config/config_options.h"
#include "standin/runner/config/host_config.h"
#include "standin/runner/demo_setup.h"
#include "standin/runner/live_book.h"
#include "standin/runner/outputs/line_sink.h"
#include "standin/runner/outputs/output_files.h"
#include "standin/runner/outputs/plugin_output_redirect.h"
#include "standin/runner/plugin_library.h"
#include "standin/runner/runner_live_source.h"
#include "standin/runner/runner_observer.h"
#include "standin/runner/supervision/descriptor_limit.h"
#include "standin/runner/supervision/device_fleet.h"
#include "standin/runner/supervision/host_reload.h"
#include "standin/runner/supervision/instance_resolver.h"
#include "standin/runner/supervision/rounds_warning.h"

namespace standin {
namespace {

const char* const kDefaultHistory = "zevo-history.db";
// Where the devices read their dictionaries, in the working directory.
const char* const kDictionaryDirectory = "ini";

std::unique_ptr<LineSink> optionalFile(const std::string& path) {
    return path.empty() ? nullptr : std::make_unique<LineSink>(path);
}

std::optional<RoundTracker::Clock::time_point> deadlineOf(const RunnerOptions& options) {
    if (!options.seconds) {
        return std::nullopt;
    }
    return RoundTracker::Clock::now() + std::chrono::duration_cast<RoundTracker::Clock::duration>(
                                            std::chrono::duration<double>(*options.seconds));
}

// Says which devices fell short, so a failed run explains itself.
bool reportRoundsShort(const RoundTracker& rounds, unsigned required) {
    bool complete = true;
    for (const auto& [dataId, done] : rounds.roundsByDevice()) {
        if (done < required) {
            reportProblem(LinePriority::warning, "data id " + std::to_string(dataId) + ": " +
                                                     std::to_string(done) + " of " +
                                                     std::to_string(required) + " rounds completed");
            complete = false;
        }
    }
    return complete;
}

// The history's database, its write-ahead log and its shared memory: an
// output written into any of them destroys the history.
std::vector<RunFile> historyFiles(const std::string& path) {
    std::vector<RunFile> files;
    for (const std::string& file : historyFilePaths(path)) {
        files.push_back({"--history", file});
    }
    return files;
}

// Everything the run reads, which no output may overwrite: the history,
// the configuration, the loaded plug-in and the dictionaries the devices
// read (under ini/ of the working directory); and ini/ itself, where a
// file an output made would be one of the dictionaries' files.
void refuseSharedOutputs(const RunnerOptions& options, const std::string& historyPath,
                         const std::string& pluginPath) {
    std::vector<RunFile> inputs = historyFiles(historyPath);
    if (!options.demo) {
        inputs.push_back({"--config", options.configPath});
    }
    inputs.push_back({"--plugin", pluginPath});
    for (RunFile& dictionary : filesUnder(kDictionaryDirectory, "a dictionary")) {
        inputs.push_back(std::move(dictionary));
    }
    std::vector<RunFile> outputs;
    if (!options.recordsPath.empty()) {
        outputs.push_back({"--records", options.recordsPath});
    }
    if (!options.eventsPath.empty()) {
        outputs.push_back({"--events", options.eventsPath});
    }
    if (options.pluginOutput && options.pluginOutput->target == PluginOutput::Target::file) {
        outputs.push_back({"--plugin-output", options.pluginOutput->path});
    }
    refuseSharedFiles(inputs, {{"the dictionaries' directory", kDictionaryDirectory}}, outputs);
}

// SQLite opens the history's files by name, and would wait for ever on a
// FIFO there.
void refuseHistoryThatIsNoFile(const std::string& historyPath) {
    if (const std::optional<HistoryFileFault> fault = historyFileThatIsNoFile(historyPath)) {
        throw ConfigError(fault->file, TextPosition{}, "cannot open the history: " + fault->reason);
    }
}

// Says what the outputs lost, so that a run that ends 1 for it explains
// itself; true when nothing was lost.
bool reportLosses(const LineSink* records, const LineSink* events, const RunnerObserver& observer,
                  const RunnerOptions& options, const std::string& historyPath) {
    bool nothingLost = true;
    const auto report = [&nothingLost](const std::string& path, std::uint64_t lost, const char* what) {
        if (lost != 0) {
            reportProblem(LinePriority::warning,
                          path + ": " + std::to_string(lost) + " " + what + " left out in this run");
            nothingLost = false;
        }
    };
    if (records != nullptr) {
        report(options.recordsPath, records->lostLines(), "lines");
    }
    if (events != nullptr) {
        report(options.eventsPath, events->lostLines(), "lines");
    }
    report(historyPath, observer.unsavedRecords(), "records");
    return nothingLost;
}

// The start after the discovery wait, creating and starting the devices,
// which the service manager's start time-out must leave room for too.
constexpr std::chrono::seconds kStartAfterDiscovery{60};

std::string devicesText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " device" : " devices");
}

// What `systemctl status` shows of a running host.
std::string pollingStatus(const DeviceFleet& fleet, std::size_t waitingForIAm) {
    std::string status = "polling " + devicesText(fleet.runningCount());
    if (waitingForIAm != 0) {
        status += "; " + devicesText(waitingForIAm) + " waiting for their I-Am, asked for every " +
                  std::to_string(InstanceResolver::kAskAgainEvery.count()) + " s";
    }
    if (fleet.leftOutCount() != 0) {
        status += "; " + devicesText(fleet.leftOutCount()) + " left out";
    }
    return status;
}

// --http where given; the demo serves on a free loopback port.
std::optional<Ipv4Endpoint> liveViewBind(const RunnerOptions& options) {
    if (!options.httpBind && options.demo) {
        return Ipv4Endpoint{kLoopbackAddress, 0};
    }
    return options.httpBind;
}

// Where the history is kept: --history, else the default in the working
// directory; the demo's goes to a temporary directory of its own, made
// in `demoDirectory`.
std::string historyPathOf(const RunnerOptions& options, std::optional<TemporaryDirectory>& demoDirectory) {
    if (!options.historyPath.empty()) {
        return options.historyPath;
    }
    if (options.demo) {
        demoDirectory.emplace("zevo-demo-");
        return demoDirectory->path() + "/history.db";
    }
    return kDefaultHistory;
}

ForwarderSettings forwardingOf(const RunnerOptions& options, const std::string& historyPath) {
    // Taken from a hand-run command line (a configuration refuses it),
    // and masked in every line printed; yet the process list shows it.
    if (connectionUriHasPassword(options.forwardUri)) {
        reportProblem(LinePriority::warning,
                      "--forward: the password in the URI shows in the process list to every user of "
                      "this machine; keep it in libpq's password file (passfile=FILE in the URI, or "
                      "PGPASSFILE)");
    }
    ForwarderSettings settings;
    settings.historyPath = historyPath;
    settings.uri = options.forwardUri;
    settings.hostName = options.hostName.empty() ? machineHostName() : options.hostName;
    return settings;
}

// The live view and what it keeps beyond the run's own state. Up before
// the devices, so that a watcher sees them come; it reads only the
// health, the book, the history and the forwarder, which outlive it.
struct LiveViewParts {
    LiveBook book;
    std::optional<RunnerLiveSource> source;
    std::optional<LiveView> view;
};

// What the live view reads of the run.
struct LiveViewInputs {
    DeviceHealth& health;
    HistoryStore& history;
    bool eventsWritten;
    HistoryForwarder* forwarder;
};

void startLiveView(LiveViewParts& live, const RunnerOptions& options, std::size_t deviceCount,
                   const LiveViewInputs& inputs) {
    const std::optional<Ipv4Endpoint> httpBind = liveViewBind(options);
    if (!httpBind) {
        return;
    }
    live.source.emplace(inputs.health, live.book, inputs.history, inputs.eventsWritten, inputs.forwarder);
    HttpLimits limits;
    // Its connections get descriptors beside the devices' sockets and the
    // host's own files.
    limits.connections = makeConnectionRoom(limits.connections, deviceCount + kDescriptorMargin);
    live.view.emplace(*httpBind, HostNames{options.httpHosts, machineHostName()}, *live.source,
                      kDebianDygraphsDirectory, limits);
    if (!live.view->hasChartLibrary()) {
        reportProblem(LinePriority::warning,
                      std::string("live view: no chart library in ") + kDebianDygraphsDirectory +
                          " (Debian package libjs-dygraphs); device pages show no chart");
    }
    reportProblem(LinePriority::info, "live view at " + live.view->url());
}

// Devices by instance are created once their I-Am has given them an
// address; they count towards the rounds from the start.
struct DevicesByInstance {
    // Those without their I-Am yet. The start waits for each of them once,
    // for the discovery time-out, and is ready without the ones still
    // missing: they may never answer, and the rest poll on. The
    // resolver's thread counts it down; a reload on the run's thread reads
    // it for its status. Declared first, so that it outlives that thread.
    std::atomic<std::size_t> waiting{0};
    std::optional<InstanceResolver> resolver;
};

// The devices of the configuration created, given their saved records
// (--restore) and started, those by instance after their wait. False when
// none runs, nor may run later.
bool startDevices(DeviceFleet& fleet, const HostConfig& config, const RunnerOptions& options,
                  RoundTracker& rounds, HistoryStore& history, DevicesByInstance& byInstance) {
    std::vector<DeviceEntry> startEntries;
    std::vector<DeviceEntry> instanceEntries;
    for (const DeviceEntry& entry : config.devices) {
        (entry.deviceInstance ? instanceEntries : startEntries).push_back(entry);
    }
    if (!instanceEntries.empty()) {
        byInstance.waiting = instanceEntries.size();
        for (const DeviceEntry& entry : instanceEntries) {
            rounds.track(entry.dataId);
        }
        serviceNotifier().extendStart(config.discoveryTimeout + kStartAfterDiscovery);
        serviceNotifier().status("waiting up to " + std::to_string(config.discoveryTimeout.count()) +
                                 " ms for the I-Am of " + devicesText(instanceEntries.size()));
        std::optional<InstanceResolver>& resolver = byInstance.resolver;
        resolver.emplace(config, std::move(instanceEntries));
        const RoundTracker::StopInterruption stopEndsTheWait(rounds, [&resolver] { resolver->interrupt(); });
        for (DeviceEntry& found : resolver->resolveAtStart()) {
            startEntries.push_back(std::move(found));
            --byInstance.waiting;
        }
    }
    fleet.create(std::move(startEntries));
    if (options.restore) {
        fleet.restoreFrom(history);
    }
    warnOfDevicesWithoutRounds(config.devices, options);
    rounds.startCounting();
    fleet.applySettings();
    return fleet.runningCount() != 0 || (byInstance.resolver && byInstance.resolver->anyPending());
}

// The devices by instance still missing, asked for again while the run
// lasts, each created as its I-Am comes.
void keepAskingForTheMissing(DevicesByInstance& byInstance, DeviceFleet& fleet) {
    if (!byInstance.resolver) {
        return;
    }
    byInstance.resolver->keepAsking([&fleet, &byInstance](DeviceEntry entry) {
        reportProblem(LinePriority::info, "data id " + std::to_string(entry.dataId) + ": device instance " +
                                              std::to_string(*entry.deviceInstance) + " found at " +
                                              entry.config["address"].asString());
        fleet.addLate(std::move(entry));
        --byInstance.waiting;
        serviceNotifier().status(pollingStatus(fleet, byInstance.waiting));
    });
}

}  // namespace

int runHost(const RunnerOptions& commandLine, RoundTracker& rounds,
            const BacnetClientFactory& makeBacnetClient) {
    // Declared in the order they are needed, so they go in the reverse:
    // the devices first, then what they report to, the simulator last.
    std::optional<DemoSimulator> simulator;
    std::optional<TemporaryDirectory> demoDirectory;
    if (commandLine.demo) {
        simulator.emplace();
    }
    HostConfig config =
        commandLine.demo ? demoConfig(simulator->address()) : loadHostConfig(commandLine.configPath);
    const RunnerOptions options = withConfigKeys(commandLine, config, commandLine.configPath);
    PluginLibrary plugin(options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath);
    // Each device opens a socket of its own.
    if (const std::optional<std::string> warning = raiseDescriptorLimit(config.devices.size())) {
        reportProblem(LinePriority::warning, *warning);
    }

    const std::string historyPath = historyPathOf(options, demoDirectory);
    refuseSharedOutputs(options, historyPath, plugin.loadedFile());
    refuseHistoryThatIsNoFile(historyPath);
    HistoryStore history(historyPath);
    // Made before the devices and so ended after them: a stopping host
    // still sends the rows of its last rounds.
    std::optional<HistoryForwarder> forwarder;
    if (!options.forwardUri.empty()) {
        forwarder.emplace(forwardingOf(options, historyPath),
                          [](const std::string& line) { reportProblem(LinePriority::warning, line); });
    }
    const std::unique_ptr<LineSink> records = optionalFile(options.recordsPath);
    const std::unique_ptr<LineSink> events = optionalFile(options.eventsPath);
    // Before any device, so that every line of theirs goes there.
    const PluginOutputRedirect pluginLines(options.pluginOutput.value_or(PluginOutput{}));
    DeviceHealth health(options.verbose);
    LiveViewParts live;
    startLiveView(live, options, config.devices.size(),
                  {health, history, events != nullptr, forwarder ? &*forwarder : nullptr});

    RunnerOutputs outputs{rounds,
                          health,
                          history,
                          records.get(),
                          events.get(),
                          options.demo ? &standardErrorLines() : nullptr,
                          live.view ? &live.book : nullptr};
    const auto observer = std::make_shared<RunnerObserver>(outputs);
    const auto controller = std::make_shared<ZevoController>(observer, makeBacnetClient(config.bind));
    DeviceFleet fleet(plugin.socketDeviceProvider(), controller, rounds, health);
    DevicesByInstance byInstance;
    if (!startDevices(fleet, config, options, rounds, history, byInstance)) {
        reportProblem(LinePriority::error, "no device is running");
        return 1;
    }
    // Every device of the configuration has been created, or left out with
    // its reason told; and every device by instance had its wait.
    serviceNotifier().ready(pollingStatus(fleet, byInstance.waiting));
    keepAskingForTheMissing(byInstance, fleet);

    // The demo has no file to read again: its SIGHUP only reopens.
    std::optional<HostReload> reload;
    if (!options.demo) {
        reload.emplace(commandLine, options, std::move(config), fleet);
    }
    const std::optional<RoundTracker::Clock::time_point> deadline = deadlineOf(options);
    while (rounds.waitForEnd(options.rounds, deadline) == RoundTracker::Wake::reloadRequested) {
        if (reload) {
            serviceNotifier().reloading("reading " + options.configPath + " again");
            reload->reload();
            serviceNotifier().ready(pollingStatus(fleet, byInstance.waiting));
        }
    }
    // A run that ends by its rounds or its time stops as one a signal ends.
    serviceNotifier().stopping("stopping: destroying " + devicesText(fleet.runningCount()));
    if (byInstance.resolver) {
        byInstance.resolver->stop();
    }
    const bool complete = reportRoundsShort(rounds, options.rounds.value_or(1));
    fleet.destroyAll();
    const bool nothingLost = reportLosses(records.get(), events.get(), *observer, options, historyPath);
    return complete && nothingLost && fleet.leftOutCount() == 0 ? 0 : 1;
}

}  // namespace standin
