// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "falbrin/core/Messages.hpp"

namespace falbrin {

/// The core's own error: either a finished user-facing message, or the cancellation of an export.
/// `what()` is the error's description and is never empty; `code()` is the message's stable code.
class SplitError : public std::exception {
public:
    enum class Kind { message, cancelled };

    /// One of the core's messages, its placeholders filled by `arguments` in order.
    [[nodiscard]] static SplitError message(Message id, std::initializer_list<std::string_view> arguments = {});
    /// A failed action of the audio-file service: "<action><subject>失败（Core Audio <status>）。".
    [[nodiscard]] static SplitError actionFailed(AudioAction action, std::int32_t status,
                                                 std::string_view subject = {});
    /// A text of the caller's own; its code is that of Message::failed.
    [[nodiscard]] static SplitError message(std::string text);
    [[nodiscard]] static SplitError cancelled();

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] bool isCancelled() const noexcept { return kind_ == Kind::cancelled; }

    /// The user-facing text: the message, or "导出已取消" for a cancellation.
    [[nodiscard]] const std::string& errorDescription() const noexcept { return description_; }
    [[nodiscard]] const char* what() const noexcept override { return description_.c_str(); }
    /// The stable code of the message (see Messages.hpp), "cancelled" for a cancellation.
    [[nodiscard]] std::string_view code() const noexcept { return code_; }
    /// What filled the message's placeholders, in order, so that a reader in another language can
    /// word it anew; for an action's failure the action's name with its subject, and the status.
    /// Empty for a text of the caller's own and for a cancellation.
    [[nodiscard]] const std::vector<std::string>& arguments() const noexcept { return arguments_; }

private:
    SplitError(Kind kind, std::string description, std::string_view code, std::vector<std::string> arguments = {});

    Kind kind_;
    std::string description_;
    std::string_view code_;  // always one of the tables' literals
    std::vector<std::string> arguments_;
};

}  // namespace falbrin
