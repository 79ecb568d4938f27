// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Arguments.hpp"
#include "CloseName.hpp"
#include "Command.hpp"
#include "Failure.hpp"
#include "OrderOption.hpp"
#include "PlainText.hpp"
#include "Translate.hpp"
#include "falbrin/Version.hpp"
#include "falbrin/core/FailedWriteSignals.hpp"

namespace {

using falbrin::cli::Command;

using Commands = std::array<Command, 5>;

// Every command of the tool; add a line here for a new one. The presets' names come from the core.
Commands allCommands() {
    const std::string order = falbrin::cli::orderSynopsis();
    return {
        Command{"inspect", "inspect [--json] [-j N] [-r] FILE|DIR...",
                N_("print what the inspection of each file finds: format, length, channel order"),
                falbrin::cli::defineInspect},
        Command{"split", "split " + order + " [--json] [-q] [-j N] [-r] -o DIR FILE|DIR...",
                N_("split each master into one mono WAVE file per channel in a new NAME_stems folder"),
                falbrin::cli::defineSplit},
        Command{"radar",
                "radar " + order +
                    " [--json] [--svg OUT.svg] [--log OUT.csv] [--target LUFS] [--resolution 0-5] [--check "
                    "PROFILE|LIMITS] [-q] [-j N] "
                    "[-r] "
                    "FILE|DIR...",
                N_("measure the loudness of each file and draw its loudness radar"), falbrin::cli::defineRadar},
        Command{"report", "report " + order + " [--check PROFILE|LIMITS] [-q] [-j N] [-r] [-o DIR] FILE|DIR...",
                N_("write each file's loudness sheet, NAME_loudness.html, to hand over with it"),
                falbrin::cli::defineReport},
        Command{"profiles", "profiles [--json]",
                N_("list the delivery profiles radar --check knows, with their limits and sources"),
                falbrin::cli::defineProfiles},
    };
}

void printUsage(std::ostream& stream, const Commands& commands) {
    stream << falbrin::cli::tr("usage:") << "\n";
    for (const Command& command : commands) {
        stream << "  falbrin-cli " << command.synopsis << "\n";
    }
}

// "unknown command splt; did you mean split?". What was typed may hold any byte.
std::string unknownCommandText(const Commands& commands, const std::string& typed) {
    std::vector<std::string> names{"help"};
    for (const Command& command : commands) {
        names.emplace_back(command.name);
    }
    std::string text = falbrin::cli::fill(falbrin::cli::tr("unknown command {}"), {falbrin::cli::plainText(typed)});
    if (const auto meant = falbrin::cli::closeName(typed, names)) {
        text += falbrin::cli::fill(falbrin::cli::tr("; did you mean {}?"), {*meant});
    }
    return text;
}

// CLI11's help with this tool's usage lines in place of the generated one, and each option shown
// with its value's name only.
class UsageFormatter : public CLI::Formatter {
public:
    UsageFormatter(const Commands& commands, const Command* command) : commands_(commands), command_(command) {
        column_width(32);
        label("Positionals", falbrin::cli::tr("Arguments"));
    }

    std::string make_option_name(const CLI::Option* option, bool isPositional) const override {
        return isPositional ? option->get_type_name() : CLI::Formatter::make_option_name(option, false);
    }

    std::string make_option_opts(const CLI::Option* option) const override {
        const std::string value = option->get_type_name();
        return option->get_positional() || value.empty() ? std::string() : " " + value;
    }

    std::string make_usage(const CLI::App*, std::string) const override {
        if (command_ == nullptr) {
            // The program's synopses stand under the first one, whatever the width of "usage:".
            const std::string usage = falbrin::cli::tr("usage: {}");
            const std::string indent(falbrin::cli::columnsOf(usage.substr(0, usage.find("{}"))), ' ');
            std::string text =
                falbrin::cli::fill(usage, {"falbrin-cli [-h] [-V] COMMAND [OPTIONS] FILE|DIR..."}) + "\n";
            for (const Command& command : commands_) {
                text += indent + "falbrin-cli " + command.synopsis + "\n";
            }
            return text;
        }
        return falbrin::cli::fill(falbrin::cli::tr("usage: {}"), {"falbrin-cli " + command_->synopsis}) + "\n";
    }

private:
    const Commands& commands_;
    const Command* command_;
};

constexpr const char* footer = N_(
    "Exit status: 0 every file succeeded, 1 a file failed, 2 a usage error, 3 radar --check or report found\n"
    "a file out of its limits, 128 + the signal when interrupted. See falbrin-cli COMMAND --help and man falbrin-cli.");

}  // namespace

int main(int argc, char** argv) {
    falbrin::ignoreSignalsOfFailedWrites();
    falbrin::cli::useUserLanguage();
    using falbrin::cli::tr;
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const Commands commands = allCommands();

    CLI::App program(
        tr("Splits stereo, 5.1 and 7.1 WAVE masters into mono files and measures their loudness (mono files too)."),
        "falbrin-cli");
    program.formatter(std::make_shared<UsageFormatter>(commands, nullptr));
    // The group every option is listed under; the commands inherit it.
    program.option_defaults()->group(tr("Options"));
    program.set_help_flag("-h,--help", tr("print this help and exit"));
    program
        .set_version_flag("-V,--version", "falbrin-cli " + std::string(falbrin::falbrinVersion),
                          tr("print the version and exit"))
        ->disable_flag_override();
    program.footer(tr(footer));
    std::vector<falbrin::cli::CommandRun> runs;
    for (const Command& command : commands) {
        CLI::App* app = program.add_subcommand(std::string(command.name), tr(command.description));
        app->group(tr("Commands"));
        app->formatter(std::make_shared<UsageFormatter>(commands, &command));
        app->set_help_flag("-h,--help", tr("print this help and exit"));
        runs.push_back(command.define(*app));
    }

    if (arguments.empty()) {
        printUsage(std::cerr, commands);
        return falbrin::cli::exitUsage;
    }
    const std::string& name = arguments.front();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].name != name) {
            continue;
        }
        CLI::App& app = *program.get_subcommand(std::string(name));
        try {
            // The command parses its own arguments as a program of its own, so that "--" ends the
            // options there rather than handing the rest back to the program.
            falbrin::cli::parseCommandLine(app, {arguments.begin() + 1, arguments.end()});
            const falbrin::cli::Streams streams{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
            return runs[i](streams);
        } catch (const CLI::Success& request) {
            return app.exit(request, std::cout, std::cerr);
        } catch (const falbrin::cli::UsageError& error) {
            // The message may quote what was typed, which may hold any byte.
            std::cerr << "falbrin-cli " << name << ": " << falbrin::cli::plainText(error.what()) << "\n";
            std::cerr << falbrin::cli::fill(tr("usage: {}"), {"falbrin-cli " + commands[i].synopsis}) << "\n";
            return falbrin::cli::exitUsage;
        } catch (const std::exception& error) {
            std::cerr << "falbrin-cli " << name << ": " << falbrin::cli::failureOf(std::current_exception()).spoken
                      << "\n";
            return falbrin::cli::exitFailure;
        }
    }
    if (name == "help") {
        // "help split" is "split --help"; a request for help beside it asks for the same help.
        std::vector<std::string> named;
        std::copy_if(arguments.begin() + 1, arguments.end(), std::back_inserter(named),
                     [](const std::string& argument) { return argument != "-h" && argument != "--help"; });
        const CLI::App* about = &program;
        if (!named.empty() && named.front() != "help") {
            const auto command = std::find_if(commands.begin(), commands.end(),
                                              [&](const Command& c) { return c.name == named.front(); });
            about = command == commands.end() ? nullptr : program.get_subcommand(std::string(command->name));
        }
        std::string mistake;
        if (about == nullptr) {
            mistake = unknownCommandText(commands, named.front());
        } else if (named.size() > 1) {
            mistake = tr("help takes at most one COMMAND");
        }
        if (!mistake.empty()) {
            std::cerr << "falbrin-cli help: " << mistake << "\n";
            printUsage(std::cerr, commands);
            return falbrin::cli::exitUsage;
        }
        std::cout << about->help() << std::flush;
        return falbrin::cli::exitSuccess;
    }
    if (!name.starts_with("-")) {
        std::cerr << "falbrin-cli: " << unknownCommandText(commands, name) << "\n";
        printUsage(std::cerr, commands);
        return falbrin::cli::exitUsage;
    }
    try {
        falbrin::cli::parseCommandLine(program, arguments);
    } catch (const CLI::Success& request) {
        return program.exit(request, std::cout, std::cerr);
    } catch (const falbrin::cli::UsageError& error) {
        std::cerr << "falbrin-cli: " << falbrin::cli::plainText(error.what()) << "\n";
        printUsage(std::cerr, commands);
        return falbrin::cli::exitUsage;
    }
    // The program's own options were all it was given: a command is still missing.
    std::cerr << "falbrin-cli: " << tr("no command given") << "\n";
    printUsage(std::cerr, commands);
    return falbrin::cli::exitUsage;
}
