// SPDX-License-Identifier: MIT
#pragma once

// The commands of falbrin-cli. Each command lives in its own file and is listed in the dispatch
// table in main.cpp: it declares its options on a CLI11 command and returns what runs it once its
// command line is parsed.

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace CLI {
class App;
}  // namespace CLI

namespace falbrin::cli {

inline constexpr int exitSuccess = 0;      // every file succeeded
inline constexpr int exitFailure = 1;      // at least one file failed
inline constexpr int exitUsage = 2;        // the command line itself is wrong
inline constexpr int exitOutOfLimits = 3;  // radar --check, report: a measured file is out of its delivery limits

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

/// Runs a command whose options are parsed and returns the process exit status; throws UsageError
/// for what the parser alone cannot judge (a missing file, options that exclude each other).
using CommandRun = std::function<int(const Streams& streams)>;

/// Declares a command's options and arguments on `app` and returns the run that reads them.
using CommandDefinition = CommandRun (*)(CLI::App& app);

struct Command {
    std::string_view name;
    std::string synopsis;     // the line shown in the usage text, without the program name
    const char* description;  // one line for the help texts, in English: tr() gives it in the user's language
    CommandDefinition define;
};

CommandRun defineInspect(CLI::App& app);
CommandRun defineSplit(CLI::App& app);
CommandRun defineRadar(CLI::App& app);
CommandRun defineReport(CLI::App& app);
CommandRun defineProfiles(CLI::App& app);

}  // namespace falbrin::cli
