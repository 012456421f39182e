/*
 * Builds the grammar that turns the arguments of a device run into a RunnerOptions.
 * hostCommandLine has four functions each add one titled group of options, bound by pointer to the
 * caller's fields, and then registers checks that look at several fields together. A fault in a
 * single value is raised as RefusedValue by that option's converter; a fault in a combination, or
 * in a value that must not be quoted, is raised as UsageError by a check. Fields left empty mean
 * "not given", and withConfigKeys relies on that when it fills the gaps from the configuration.
 */
#include "standin/runner/config/command_line.h"

#include <boost/program_options/value_semantic.hpp>

#include "standin/command_line/option_values.h"
#include "standin/history/connection_uri.h"
#include "standin/live/live_view.h"
#include "standin/runner/config/forwarded_host_name.h"

namespace standin {

namespace po = boost::program_options;

namespace {

// Paths are stored as typed and not opened or tested here. An option left out leaves its string
// empty, which is how requireOneMode tells that --config is missing.
void declareDeviceOptions(CommandLineGrammar& grammar, RunnerOptions& options) {
    // One chained expression declares the whole group. The help text assembled with std::to_string
    // is a temporary string whose c_str() stays valid until the end of that full expression, so
    // the chain must not be split in a way that keeps the pointer for a later statement.
    grammar.addOptions("Devices")(
        "config", po::value(&options.configPath)->value_name("FILE"),
        "the devices to run: a JSON file, one entry per device; required unless --demo")(
        "demo", po::bool_switch(&options.demo),
        "start bacnet-sim (beside this program) on a free loopback port and poll it with one device, "
        "its records shown on standard error; excludes --config")(
        "plugin", po::value(&options.pluginPath)->value_name("PATH"),
        "the device plug-in; default vatu_korm1.so beside this program, else in "
        "../lib/<multiarch>/zevo/plugins/ from its directory")(
        "restore", po::bool_switch(&options.restore),
        "before polling, hand each device its newest saved record")(
        "thread-stack-kib",
        converted(&options.threadStackKiB,
                  [](const std::string& text) {
                      // The bounds applied and the bounds printed in the help come from the same
                      // two constants, so changing a constant changes both.
                      return static_cast<std::size_t>(
                          wholeNumber(text, kMinThreadStackKiB, kMaxThreadStackKiB));
                  })
            ->value_name("N"),
        ("the stack of every thread, each device's among them, in KiB (" +
         std::to_string(kMinThreadStackKiB) + " to " + std::to_string(kMaxThreadStackKiB) +
         "); each thread reserves it of the address space, " +
         "so on a 32-bit machine it bounds how many devices start; default " +
         std::to_string(kDefaultThreadStackKiB))
            .c_str());
}

// The file paths are taken as they come, while --plugin-output, --http and --http-host go through
// converters, since their texts have a form that can be wrong. --plugin-output and --http fill
// optionals, so that a value left out can be told from one that was given.
void declareOutputOptions(CommandLineGrammar& grammar, RunnerOptions& options) {
    grammar.addOptions("Outputs")(
        "records", po::value(&options.recordsPath)->value_name("FILE"),
        "one JSON line per record a device posts, appended to the file; default none")(
        "events", po::value(&options.eventsPath)->value_name("FILE"),
        "one JSON line per alarm or history call, appended to the file; default none")(
        "plugin-output",
        converted(&options.pluginOutput,
                  [](const std::string& text) {
                      // An empty result means the text names no output. It is turned into a
                      // RefusedValue, so a bad value ends the parse instead of leaving the
                      // optional unset, which would read as "not given" and let the
                      // configuration's key take its place.
                      const std::optional<PluginOutput> output = parsePluginOutput(text);
                      if (!output) {
                          throw RefusedValue("expected a file, - (standard output) or none");
                      }
                      return *output;
                  })
            ->value_name("FILE|-|none"),
        "where the plug-in's own lines (its standard output) go: appended to FILE (./none for a file of "
        "that name), - standard output, none nowhere; the host's own lines stay on standard error. "
        "Reopened on SIGHUP like --records. Default the configuration's \"pluginOutput\", else -")(
        "history", po::value(&options.historyPath)->value_name("FILE"),
        "the SQLite history, kept across runs; default zevo-history.db in the working directory "
        "(a temporary one with --demo)")(
        "http",
        converted(&options.httpBind,
                  [](const std::string& text) {
                      // The configuration's "http" key is read by the same parseHttpBind, so the
                      // option and the key accept the same forms.
                      const std::optional<Ipv4Endpoint> endpoint = parseHttpBind(text);
                      if (!endpoint) {
                          throw RefusedValue("expected [IPv4:]PORT, the port from 0 to 65535");
                      }
                      return *endpoint;
                  })
            ->value_name("[IPv4:]PORT"),
        "serve the live view there: a page of every device, a page per device with a trend chart, "
        "a JSON API and /metrics; a bare port binds 127.0.0.1, port 0 a free one; default the "
        "configuration's \"http\", else none (with --demo a free loopback port)")(
        "http-host",
        convertedList<std::string>(
            [&options](const std::vector<std::string>& names) { options.httpHosts = names; },
            [](const std::string& text) {
                // hostNameProblem answers with the fault in words, or an empty string when there
                // is none; the accepted name is kept exactly as typed. The setter above receives
                // the whole list and replaces httpHosts with it rather than appending.
                const std::string problem = hostNameProblem(text);
                if (!problem.empty()) {
                    throw RefusedValue(problem);
                }
                return text;
            })
            ->value_name("NAME"),
        "a further name the live view answers to, given again for each: a request is answered only "
        "when its Host is localhost, the --http address or one of these, with the view's port (bound to "
        "anything but loopback also the machine's host name; to 0.0.0.0 any IPv4 address), and refused "
        "with 421 otherwise, so that no page from elsewhere can read the view through a name of its own; "
        "default none")("verbose", po::bool_switch(&options.verbose),
                        "a line on standard error for every abandoned pass of a device, not only the offline "
                        "and failing lines "
                        "when it starts failing");
}

// Both limits are optionals, so a run without them differs from a run with some number. Nothing
// here makes them exclude each other.
void declareEndOptions(CommandLineGrammar& grammar, RunnerOptions& options) {
    // 0xFFFFFFFF is 4294967295, the most a 32-bit unsigned holds, so a count within the bounds
    // survives the cast unchanged. The help spells out both upper limits by hand: kMaxSeconds is
    // 10 * 365 * 24 * 3600 = 315360000, and a change to it must be repeated in the text.
    grammar.addOptions("End of the run (default: when stopped by SIGINT or SIGTERM)")(
        "rounds",
        converted(
            &options.rounds,
            [](const std::string& text) { return static_cast<unsigned>(wholeNumber(text, 1, 0xFFFFFFFFu)); })
            ->value_name("N"),
        "end once every device has completed N rounds (1 to 4294967295)")(
        "seconds",
        converted(&options.seconds, [](const std::string& text) { return positiveNumber(text, kMaxSeconds); })
            ->value_name("S"),
        "end after S seconds, a decimal number above 0 and at most 315360000 (ten years)");
}

// Converter for --host-name: hands the text back unchanged or refuses it. Because an empty name is
// refused here, an empty hostName afterwards can only mean that the option was left out, which
// requireForwardingOptions and withConfigKeys both depend on.
std::string forwardedHostName(const std::string& text) {
    const std::string problem = forwardedHostNameProblem(text);
    if (!problem.empty()) {
        throw RefusedValue(problem);
    }
    return text;
}

// Checked here rather than by a converter, whose refusal would quote the
// URI with its password.
void requireForwardingOptions(const RunnerOptions& options) {
    // An empty URI counts as no --forward at all and is not examined, which leaves room for the
    // configuration's key.
    if (!options.forwardUri.empty()) {
        const std::string problem = connectionUriProblem(options.forwardUri);
        if (!problem.empty()) {
            // The message goes to a terminal or a log, so the URI passes through maskedUri before
            // it is quoted.
            throw UsageError("--forward '" + maskedUri(options.forwardUri) +
                             "': not a PostgreSQL connection URI: " + problem);
        }
    }
    // A configuration may forward by its key "forward", which is read
    // later (withConfigKeys); the demo has none.
    if (!options.hostName.empty() && options.forwardUri.empty() && options.demo) {
        throw UsageError("--host-name names the rows --forward sends; it needs --forward");
    }
}

// The URI is bound as a plain value without a converter and is examined afterwards by
// requireForwardingOptions. The host name holds no secret, so its converter may quote it in a
// refusal.
void declareForwardOptions(CommandLineGrammar& grammar, RunnerOptions& options) {
    grammar.addOptions("Forwarding to a central database")(
        "forward", po::value(&options.forwardUri)->value_name("postgresql://..."),
        "copy every saved row, once committed locally, to the table history of this PostgreSQL server "
        "(a libpq connection URI), creating it when missing; the local history is the outbox, so an "
        "outage or a restart loses nothing. A password here is masked in every line the host prints but "
        "shows in the process list; keep it in libpq's password file instead (passfile=FILE in the URI, "
        "or PGPASSFILE). Default: the configuration's \"forward\", else no forwarding")(
        "host-name", converted(&options.hostName, forwardedHostName)->value_name("NAME"),
        "the host column of the forwarded rows, one line of text; default the configuration's "
        "\"hostName\", else the machine's host name");
}

// Extra names have no use without a live view to answer to them. The demo is let through without
// --http because it serves the view on a free port of its own accord.
void requireLiveViewForItsNames(const RunnerOptions& options) {
    if (!options.httpHosts.empty() && !options.httpBind && !options.demo) {
        throw UsageError("--http-host names the live view --http serves; it needs --http (or --demo)");
    }
}

// Exactly one of the two modes must be chosen. An empty path, as in --config "", counts as no
// --config and is refused unless --demo is given.
void requireOneMode(const RunnerOptions& options) {
    if (options.demo && !options.configPath.empty()) {
        throw UsageError("--demo and --config exclude each other: the demo makes its own device");
    }
    if (!options.demo && options.configPath.empty()) {
        throw UsageError("--config FILE is required (or --demo)");
    }
}

}  // namespace

// The returned grammar keeps pointers and references into `options`, so the caller must keep that
// object alive and in place for as long as the grammar is used.
std::unique_ptr<CommandLineGrammar> hostCommandLine(RunnerOptions& options,
                                                    const std::vector<RunnerCommand>& commands) {
    // The usage line for commands is added only when there are some to name.
    std::vector<std::string> usages = {"--config FILE [OPTION]...", "--demo [OPTION]..."};
    if (!commands.empty()) {
        usages.push_back("COMMAND [ARGUMENT]...");
    }
    auto grammar = std::make_unique<CommandLineGrammar>(
        "zevo-host", usages,
        "Run the devices of a device plug-in against their BACnet/IP equipment, as the\n"
        "Zevo host does, and write what they report.");
    declareDeviceOptions(*grammar, options);
    declareOutputOptions(*grammar, options);
    declareEndOptions(*grammar, options);
    declareForwardOptions(*grammar, options);
    // The checks capture `options` by reference and read it when they are run, not now. Run at
    // this point they would see the defaults, and requireOneMode would complain of a missing
    // --config before an argument had been stored.
    grammar->addCheck([&options] { requireOneMode(options); });
    grammar->addCheck([&options] { requireForwardingOptions(options); });
    grammar->addCheck([&options] { requireLiveViewForItsNames(options); });
    grammar->setEpilogue(commandsText(commands));
    return grammar;
}

}  // namespace standin
