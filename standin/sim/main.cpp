// bacnet-sim: BACnet/IP equipment for the stand-in host's demonstration and
// for tests that need a device on the network. README.md in this folder
// tells what it serves and how each fault is scripted.
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/system/system_error.hpp>

#include "standin/command_line/command_line_run.h"
#include "standin/sim/equipment_model.h"
#include "standin/sim/fault_policy.h"
#include "standin/sim/point_values.h"
#include "standin/sim/request_handler.h"
#include "standin/sim/request_log.h"
#include "standin/sim/sim_options.h"
#include "standin/sim/sim_server.h"

namespace {

constexpr int kExitFailure = 1;

int complain(const std::string& message, int status) {
    std::cerr << "bacnet-sim: " << message << std::endl;
    return status;
}

// Locals are destroyed in reverse order, so the server goes before the io_context, log and handler
// it was given. Keep it declared after them.
int run(const sim::SimOptions& options) {
    sim::EquipmentModel model(options.deviceInstance, options.valuesFile
                                                          ? sim::loadPointValues(*options.valuesFile)
                                                          : sim::PointValues{});
    // Without a given seed each run draws its own, so random drops are repeatable only when the
    // seed option is set.
    sim::FaultPolicy faults(options.faults, options.seed ? *options.seed : std::random_device{}());
    sim::RequestHandler handler(model, faults);
    std::optional<sim::RequestLog> log;
    if (options.logFile) {
        log.emplace(*options.logFile);
    }

    boost::asio::io_context io;
    std::unique_ptr<sim::SimServer> server;
    try {
        // A system_error thrown here is reported with the bind address; other exceptions go on to
        // runChecked().
        server = std::make_unique<sim::SimServer>(io, options.bind, handler, log ? &*log : nullptr,
                                                  options.delay, std::cerr);
    } catch (const boost::system::system_error& error) {
        return complain("cannot bind " + standin::toString(options.bind) + ": " + error.code().message(),
                        kExitFailure);
    }
    // Signals are hooked before the listening line is printed, so a parent process that waits for
    // that line can stop the simulator in an orderly way at once.
    boost::asio::signal_set stopSignals(io, SIGINT, SIGTERM);
    stopSignals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });
    server->start();

    // The address comes from the server rather than the options, and std::endl flushes it to a
    // waiting reader before io.run() blocks.
    std::cout << "listening " << standin::toString(server->localEndpoint()) << std::endl;
    // Blocks until the signal handler calls io.stop(); the run then ends with status 0.
    io.run();
    return 0;
}

// A run whose command line is parsed.
int runChecked(const sim::SimOptions& options) {
    // A refused values file or log counts as a usage error, anything else as a failure. The
    // general handler stays last, as it would take any type derived from std::exception.
    try {
        return run(options);
    } catch (const sim::ValuesFileError& error) {
        return complain(error.what(), standin::kUsageStatus);
    } catch (const sim::RequestLogRefused& error) {
        return complain(error.what(), standin::kUsageStatus);
    } catch (const std::exception& error) {
        return complain(error.what(), kExitFailure);
    }
}

}  // namespace

int main(int argc, char** argv) {
    sim::SimOptions options;
    // The grammar is built around options, and the lambda reads the same object by reference when
    // it runs, so options must outlive the runCommandLine() call.
    const std::unique_ptr<standin::CommandLineGrammar> grammar = sim::simCommandLine(options);
    return standin::runCommandLine(
        *grammar, std::vector<std::string>(argv + 1, argv + argc), [&options] { return runChecked(options); },
        std::cout, std::cerr);
}
