// Parsing a command line against its grammar, and the one way every program
// of the stand-in host answers it: --help and --version on standard output
// with status 0, bad usage as one line on standard error with status 2.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "standin/command_line/command_line_grammar.h"
#include "standin/command_line/usage_error.h"

namespace standin {

constexpr int kUsageStatus = 2;

enum class CommandLineRequest { Run, Help, Version };

// `arguments` are the words after the program's (or command's) name. Every
// option's value is stored and every check run, unless --help or
// --version was asked for. Throws UsageError. Options are long ones, given
// as "--name VALUE" or "--name=VALUE", never abbreviated.
CommandLineRequest parseArguments(const CommandLineGrammar& grammar,
                                  const std::vector<std::string>& arguments);

// "PROGRAM VERSION", the project's version.
std::string versionText(const std::string& program);

// Parses, then answers --help or --version, reports bad usage as
// "PROGRAM: what is wrong (see PROGRAM --help)", or returns what `run`
// returns.
int runCommandLine(const CommandLineGrammar& grammar, const std::vector<std::string>& arguments,
                   const std::function<int()>& run, std::ostream& out, std::ostream& err);

}  // namespace standin
