// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Command.hpp"
#include "InterruptWatcher.hpp"

namespace {

using falbrin::cli::Command;

// Every command of the tool; add a line here for a new one.
constexpr std::array commands{
    Command{"inspect", "inspect [--json] [--jobs N] FILE...", falbrin::cli::inspectCommand},
    Command{"split", "split [--order automatic|smpte|film] [--json] [--jobs N] --to DIR FILE...",
            falbrin::cli::splitCommand},
    Command{"radar",
            "radar [--order automatic|smpte|film] [--json] [--svg OUT.svg] [--target LUFS] [--resolution 0-5] "
            "[--check r128|a85] [--jobs N] FILE...",
            falbrin::cli::radarCommand},
};

void printUsage(std::ostream& stream) {
    stream << "usage:\n";
    for (const Command& command : commands) {
        stream << "  falbrin-cli " << command.synopsis << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    falbrin::cli::ignoreSignalsOfFailedWrites();
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (arguments.empty()) {
        printUsage(std::cerr);
        return falbrin::cli::exitUsage;
    }
    const std::string_view name = arguments.front();
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(std::cout);
        return falbrin::cli::exitSuccess;
    }
    for (const Command& command : commands) {
        if (command.name != name) {
            continue;
        }
        const falbrin::cli::Streams streams{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
        try {
            return command.run(std::span(arguments).subspan(1), streams);
        } catch (const falbrin::cli::UsageError& error) {
            std::cerr << "falbrin-cli " << name << ": " << error.what() << "\n";
            std::cerr << "usage: falbrin-cli " << command.synopsis << "\n";
            return falbrin::cli::exitUsage;
        } catch (const std::exception& error) {
            std::cerr << "falbrin-cli " << name << ": " << error.what() << "\n";
            return falbrin::cli::exitFailure;
        }
    }
    std::cerr << "falbrin-cli: unknown command " << name << "\n";
    printUsage(std::cerr);
    return falbrin::cli::exitUsage;
}
