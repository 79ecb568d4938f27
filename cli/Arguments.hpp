// SPDX-License-Identifier: MIT
#pragma once

// The options the commands share, declared on CLI11 commands, and the parse that turns CLI11's
// complaints into this tool's usage errors.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace falbrin::cli {

/// An option taking one value, which `apply` parses when the command line has been read; `apply`
/// throws UsageError, with the option's own wording, for a bad value. Given twice, the last wins.
CLI::Option* addValueOption(CLI::App& app, const std::string& names, const std::string& valueName,
                            const std::string& description, std::function<void(const std::string&)> apply);

/// --json: one JSON object per file per line instead of the readable summary.
void addJsonFlag(CLI::App& app, bool& asJson);

/// -j, --jobs N: how many files are worked on side by side.
void addJobsOption(CLI::App& app, unsigned& jobs);

/// -q, --quiet: no progress bar, even on a terminal.
void addQuietFlag(CLI::App& app, bool& quiet);

/// What the user named as the command's sources: files and folders, and whether folders are
/// searched below their top level.
struct SourceArguments {
    std::vector<std::string> paths;
    bool recursive = false;
};

/// FILE... and -r, --recursive.
void addSourceArguments(CLI::App& app, SourceArguments& sources);

/// Parses `arguments` (those after the command's name) for `app` as a command of its own. CLI11's
/// requests for help and version pass as they are; every other complaint becomes a UsageError
/// worded as this tool has always worded it.
void parseCommandLine(CLI::App& app, std::vector<std::string> arguments);

/// Parses a --jobs value: a whole number from 1 to 1024.
[[nodiscard]] unsigned parseJobs(std::string_view text);

/// The default for --jobs: the number of cores this process may run on (usableCores).
[[nodiscard]] unsigned defaultJobs() noexcept;

}  // namespace falbrin::cli
