// SPDX-License-Identifier: MIT
#pragma once

// The commands of falbrin-cli. Each command lives in its own file and is listed in the dispatch
// table in main.cpp; it receives the arguments after its name and returns the process exit status.

#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace falbrin::cli {

inline constexpr int exitSuccess = 0;      // every file succeeded
inline constexpr int exitFailure = 1;      // at least one file failed
inline constexpr int exitUsage = 2;        // the command line itself is wrong
inline constexpr int exitOutOfLimits = 3;  // radar --check: a measured file is out of its delivery limits

/// Thrown for a malformed command line; main prints the message and the usage and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Streams {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  // progress bars only go to a terminal
};

using CommandFunction = int (*)(std::span<const std::string> arguments, const Streams& streams);

struct Command {
    std::string_view name;
    std::string_view synopsis;  // the line shown in the usage text, without the program name
    CommandFunction run;
};

int inspectCommand(std::span<const std::string> arguments, const Streams& streams);
int splitCommand(std::span<const std::string> arguments, const Streams& streams);
int radarCommand(std::span<const std::string> arguments, const Streams& streams);

}  // namespace falbrin::cli
