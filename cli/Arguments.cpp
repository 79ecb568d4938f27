// SPDX-License-Identifier: MIT
#include "Arguments.hpp"

#include <charconv>
#include <thread>

#include "Command.hpp"

namespace falbrin::cli {

void ArgumentParser::flag(std::string_view name, bool& target) {
    rules_.push_back(Rule{std::string(name), false, [&target](std::string_view) { target = true; }});
}

void ArgumentParser::option(std::string_view name, std::function<void(std::string_view)> apply) {
    rules_.push_back(Rule{std::string(name), true, std::move(apply)});
}

void ArgumentParser::option(std::string_view name, std::string& target) {
    option(name, [&target](std::string_view value) { target = std::string(value); });
}

std::vector<std::string> ArgumentParser::parse(std::span<const std::string> arguments) const {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            // A lone "-" or a path is a positional argument.
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const Rule* rule = nullptr;
        for (const Rule& candidate : rules_) {
            if (candidate.name == name) {
                rule = &candidate;
            }
        }
        if (rule == nullptr) {
            throw UsageError("unknown option " + name);
        }
        if (!rule->takesValue) {
            if (equals != std::string::npos) {
                throw UsageError("option " + name + " takes no value");
            }
            rule->apply({});
        } else if (equals != std::string::npos) {
            rule->apply(std::string_view(argument).substr(equals + 1));
        } else {
            if (i + 1 >= arguments.size()) {
                throw UsageError("option " + name + " needs a value");
            }
            rule->apply(arguments[++i]);
        }
    }
    return positional;
}

unsigned parseJobs(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 1024) {
        throw UsageError("--jobs needs a whole number from 1 to 1024");
    }
    return value;
}

unsigned defaultJobs() noexcept {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

}  // namespace falbrin::cli
