// SPDX-License-Identifier: MIT
#pragma once

// What falbrin-cli prints on standard error for a failure the core told. The suites run the program
// under LC_ALL=C, where it speaks English: the core's message in cli/CoreTexts.cpp's English, with
// the arguments the core filled in. Like Told.hpp, this pins which failure it was and its
// parameters; LocaleTests.cpp pins the words in each language.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "CoreTexts.hpp"
#include "Told.hpp"

namespace falbrin::test {

/// The arguments that turned the message's text into `text`, read back around its fixed parts.
[[nodiscard]] inline std::vector<std::string> argumentsIn(std::string_view pattern, std::string_view text) {
    std::vector<std::string> arguments;
    std::size_t at = pattern.find("{}");
    if (at == std::string_view::npos || !text.starts_with(pattern.substr(0, at))) {
        return arguments;
    }
    std::size_t read = at;
    while (at != std::string_view::npos) {
        const std::size_t next = pattern.find("{}", at + 2);
        const std::string_view fixed = pattern.substr(at + 2, next == std::string_view::npos ? next : next - at - 2);
        const std::size_t end = next == std::string_view::npos ? text.size() - fixed.size() : text.find(fixed, read);
        arguments.emplace_back(text.substr(read, end - read));
        read = end + fixed.size();
        at = next;
    }
    return arguments;
}

/// The line's text for what the core told, as falbrin-cli says it under LC_ALL=C.
[[nodiscard]] inline std::string spoken(const Told& told) {
    const auto messages = allMessages();
    const auto message =
        std::find_if(messages.begin(), messages.end(), [&told](Message m) { return messageCode(m) == told.code; });
    if (message == messages.end()) {
        return told.text;
    }
    return cli::spokenMessage(*message, argumentsIn(messageText(*message), told.text));
}

}  // namespace falbrin::test
