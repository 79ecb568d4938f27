// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <string>

namespace falbrin {

/// The core's own error: either a finished user-facing message, or the cancellation of an export.
/// `what()` is the error's description and is never empty.
class SplitError : public std::exception {
public:
    enum class Kind { message, cancelled };

    [[nodiscard]] static SplitError message(std::string text);
    [[nodiscard]] static SplitError cancelled();

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] bool isCancelled() const noexcept { return kind_ == Kind::cancelled; }

    /// The user-facing text: the message, or "导出已取消" for a cancellation.
    [[nodiscard]] const std::string& errorDescription() const noexcept { return description_; }
    [[nodiscard]] const char* what() const noexcept override { return description_.c_str(); }

private:
    SplitError(Kind kind, std::string description);

    Kind kind_;
    std::string description_;
};

}  // namespace falbrin
