// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace falbrin::cli {

/// A small option parser: long options ("--json", "--jobs 4" or "--jobs=4"), "--" ends the options,
/// everything else is a positional argument. Unknown options and missing values are UsageErrors.
class ArgumentParser {
public:
    /// A switch without a value.
    void flag(std::string_view name, bool& target);
    /// An option with a value; `apply` may throw UsageError for a bad value.
    void option(std::string_view name, std::function<void(std::string_view)> apply);
    /// Shorthand for an option stored as text.
    void option(std::string_view name, std::string& target);

    /// Parses the arguments and returns the positional ones in order.
    [[nodiscard]] std::vector<std::string> parse(std::span<const std::string> arguments) const;

private:
    struct Rule {
        std::string name;
        bool takesValue = false;
        std::function<void(std::string_view)> apply;
    };
    std::vector<Rule> rules_;
};

/// Parses a --jobs value: a whole number from 1 to 1024.
[[nodiscard]] unsigned parseJobs(std::string_view text);

/// The default for --jobs: the number of hardware threads, at least 1.
[[nodiscard]] unsigned defaultJobs() noexcept;

}  // namespace falbrin::cli
