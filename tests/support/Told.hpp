// SPDX-License-Identifier: MIT
#pragma once

// What the core told about a failure: the message's stable code and its text. Tests compare what
// they caught with what the message table gives for the failure they expect, so that they pin
// which failure it was and its parameters (a path, a size, a status) but not the words, which
// tests/core/MessagesTests.cpp alone pins. For suites that link the core.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/Messages.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin::test {

struct Told {
    std::string code;
    std::string text;

    friend bool operator==(const Told&, const Told&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Told& told) {
        return out << told.code << " \"" << told.text << "\"";
    }
};

/// `message` with its placeholders filled by `arguments`, as the table words it.
[[nodiscard]] inline Told told(Message message, std::initializer_list<std::string_view> arguments = {}) {
    return {std::string(messageCode(message)), formatMessage(message, arguments)};
}

/// The failure of `action` of the audio-file service with `status`, its subject (a channel's name)
/// appended to the action's name.
[[nodiscard]] inline Told told(AudioAction action, std::int32_t status, std::string_view subject = {}) {
    const std::string named = std::string(actionText(action)).append(subject);
    return {std::string(actionCode(action)), formatMessage(Message::actionFailed, {named, std::to_string(status)})};
}

[[nodiscard]] inline Told told(const SplitError& error) {
    return {std::string(error.code()), error.errorDescription()};
}

[[nodiscard]] inline Told told(const PlatformError& error) { return {std::string(error.messageCode()), error.what()}; }

/// The word the file-system messages name `role` with ("the source", "the destination"), read
/// back from the core's text for a missing item: the message's text is "A{}B{}C", subject first.
[[nodiscard]] inline std::string subjectOf(FileRole role) {
    const std::string text = PlatformError(ENOENT, role, std::filesystem::path()).what();
    const std::string_view pattern = messageText(Message::missing);
    const std::size_t first = pattern.find("{}");
    const std::size_t second = pattern.find("{}", first + 2);
    const std::size_t fixed = pattern.size() - 4;  // the pattern's own characters, without both placeholders
    if (first == std::string_view::npos || second == std::string_view::npos || text.size() < fixed) {
        return "<no subject in \"" + text + "\">";
    }
    return text.substr(first, text.size() - fixed);
}

/// A file-system message (missing, diskFull, …) about `path`, which is in `role`.
[[nodiscard]] inline Told told(Message message, FileRole role, const std::filesystem::path& path) {
    return told(message, {subjectOf(role), path.string()});
}

/// What toldBy() says of work that returned.
[[nodiscard]] inline Told returned() { return {"<none>", ""}; }

/// What `work` ended with: the code and text of a SplitError or a PlatformError, the analysis's
/// cancellation, "<other>" with the text of any other exception, or "<none>" when it returned.
[[nodiscard]] inline Told toldBy(const std::function<void()>& work) {
    try {
        work();
    } catch (const SplitError& error) {
        return told(error);
    } catch (const PlatformError& error) {
        return told(error);
    } catch (const CancellationError& error) {
        return {std::string(messageCode(Message::analysisCancelled)), error.what()};
    } catch (const std::exception& error) {
        return {"<other>", error.what()};
    }
    return returned();
}

}  // namespace falbrin::test
