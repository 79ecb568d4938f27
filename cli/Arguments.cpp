// SPDX-License-Identifier: MIT
#include "Arguments.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <utility>

#include "CloseName.hpp"
#include "Command.hpp"
#include "Translate.hpp"
#include "falbrin/core/UsableCores.hpp"

namespace falbrin::cli {

namespace {

// CLI11's texts for the mistakes people make most, in this tool's words and language: "--jobs: 1
// required N missing" (a value option last on the line), "json was given a disallowed flag
// override" (--json=yes) and "--order excludes --fallback-order". Anything else keeps CLI11's own
// text.
std::string usageText(const CLI::ParseError& error) {
    const std::string text = error.what();
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        constexpr std::string_view excludes = " excludes ";
        if (const std::size_t at = text.find(excludes); at != std::string::npos) {
            return fill(tr("{} excludes {}"), {text.substr(0, at), text.substr(at + excludes.size())});
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        const std::string_view missing = " missing";
        const std::size_t colon = text.find(": ");
        if (colon != std::string::npos && text.ends_with(missing) && text.starts_with("-")) {
            return fill(tr("option {} needs a value"), {text.substr(0, colon)});
        }
        const std::string_view override = " was given a disallowed flag override";
        if (text.ends_with(override)) {
            const std::string name = text.substr(0, text.size() - override.size());
            return fill(tr("option {} takes no value"), {(name.size() == 1 ? "-" : "--") + name});
        }
    }
    return text;
}

// "unknown option --jsn; did you mean --json?": long options only, since every short option is
// one letter from every other.
std::string unknownOptionText(const CLI::App& app, const std::string& typed) {
    std::string text = fill(tr("unknown option {}"), {typed});
    if (!typed.starts_with("--")) {
        return text;
    }
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back(name);
        }
    }
    std::string_view typedName = std::string_view(typed).substr(2);
    typedName = typedName.substr(0, typedName.find('='));  // --jsn=1 is a slip for --json=1
    if (const auto meant = closeName(typedName, names)) {
        text += fill(tr("; did you mean {}?"), {"--" + *meant});
    }
    return text;
}

}  // namespace

CLI::Option* addValueOption(CLI::App& app, const std::string& names, const std::string& valueName,
                            const std::string& description, std::function<void(const std::string&)> apply) {
    return app.add_option_function<std::string>(names, std::move(apply), description)
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void addJsonFlag(CLI::App& app, bool& asJson) {
    app.add_flag("--json", asJson, tr("print one JSON object per file per line"))->disable_flag_override();
}

void addJobsOption(CLI::App& app, unsigned& jobs) {
    jobs = defaultJobs();
    addValueOption(app, "-j,--jobs", "N", tr("work on N files side by side, 1 to 1024 (default: the number of cores)"),
                   [&jobs](const std::string& value) { jobs = parseJobs(value); });
}

void addQuietFlag(CLI::App& app, bool& quiet) {
    app.add_flag("-q,--quiet", quiet, tr("draw no progress bar on standard error"))->disable_flag_override();
}

void addSourceArguments(CLI::App& app, SourceArguments& sources) {
    app.add_flag("-r,--recursive", sources.recursive, tr("take the WAVE files of folders at every depth"))
        ->disable_flag_override();
    app.add_option("FILE", sources.paths, tr("a WAVE, BWF or RF64 file, or a folder of them"))
        ->type_name("FILE|DIR...");
}

void parseCommandLine(CLI::App& app, std::vector<std::string> arguments) {
    // Unknown options are left over rather than refused, so that they can be named as before.
    app.allow_extras();
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes its arguments last first
    // A request for help outweighs a mistake beside it, as long as the parse got as far as the request.
    const auto helpAsked = [&app] {
        const CLI::Option* help = app.get_help_ptr();
        return help != nullptr && help->count() > 0;
    };
    try {
        app.parse(arguments);
    } catch (const CLI::Success&) {
        throw;
    } catch (const CLI::ParseError& error) {
        if (helpAsked()) {
            throw CLI::CallForHelp();
        }
        throw UsageError(usageText(error));
    } catch (const UsageError&) {
        if (helpAsked()) {
            throw CLI::CallForHelp();
        }
        throw;
    }
    for (const std::string& extra : app.remaining()) {
        if (extra != "--") {
            throw UsageError(unknownOptionText(app, extra));
        }
    }
}

unsigned parseJobs(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 1024) {
        throw UsageError(tr("--jobs needs a whole number from 1 to 1024"));
    }
    return value;
}

unsigned defaultJobs() noexcept { return static_cast<unsigned>(usableCores()); }

}  // namespace falbrin::cli
