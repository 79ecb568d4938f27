// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <system_error>

namespace falbrin {

/// The platform's own error for a failed file-system call on `path`: a std::system_error carrying
/// the errno value, whose what() ("<path>: <system's text>") is what the user sees.
[[nodiscard]] inline std::system_error platformError(int error, const std::filesystem::path& path) {
    return std::system_error(error, std::generic_category(), path.string());
}

}  // namespace falbrin
