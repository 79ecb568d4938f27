// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace falbrin::cli {

/// Why one file failed, as the outputs report it.
struct Failure {
    std::string message;    // the system's own text, never empty: what the JSON carries
    std::string_view code;  // its stable code from the message table; "failed" for an error of no kind we know
    std::string spoken;     // the message in the user's language, for standard error
};

/// The failure a caught error stands for.
[[nodiscard]] Failure failureOf(const std::exception_ptr& error);

/// What the user can do about a failure with this code, when the command line offers a way: for a
/// file whose channel order was not detected, the options that give one. None for other codes.
/// `spoken`: in the user's language; otherwise in the core's language, as the JSON has it.
[[nodiscard]] std::optional<std::string> hintFor(std::string_view code, bool spoken);

/// The text telling that --order and --fallback-order exist, in the user's language or, not
/// `spoken`, in the core's language.
[[nodiscard]] std::string orderHint(bool spoken);

}  // namespace falbrin::cli
