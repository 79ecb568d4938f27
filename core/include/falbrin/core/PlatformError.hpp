// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "falbrin/core/Messages.hpp"

namespace falbrin {

/// What the user chose that a failed file-system call concerned: the messages name only that, never
/// the hidden work folder or a file inside it.
enum class FileRole {
    source,       // "源文件"
    destination,  // "导出位置"
};

/// The platform's error for a failed file-system call: a std::system_error carrying the errno value,
/// whose what() is the user's Chinese text for it ("找不到源文件：/path/Mix.wav"), naming the role and
/// the path the user chose.
class PlatformError : public std::system_error {
public:
    PlatformError(int error, FileRole role, const std::filesystem::path& path);

    [[nodiscard]] const char* what() const noexcept override { return text_.c_str(); }
    /// The message's stable code ("missing", "no-permission", ...).
    [[nodiscard]] std::string_view messageCode() const noexcept { return messageCode_; }
    [[nodiscard]] Message message() const noexcept { return message_; }
    [[nodiscard]] FileRole role() const noexcept { return role_; }
    /// What filled the message's placeholders, in order: the role's word, for fileSystemFailed the
    /// error number, and the path.
    [[nodiscard]] const std::vector<std::string>& arguments() const noexcept { return arguments_; }

private:
    Message message_;
    std::string_view messageCode_;
    FileRole role_;
    std::vector<std::string> arguments_;
    std::string text_;
};

/// The message for errno value `error` on an item in `role`.
[[nodiscard]] Message messageForErrno(int error, FileRole role) noexcept;

/// The error of a failed file-system call on `path`, by default the source the user chose.
[[nodiscard]] inline PlatformError platformError(int error, const std::filesystem::path& path,
                                                 FileRole role = FileRole::source) {
    return PlatformError(error, role, path);
}

/// Refuses, before anything is written, a destination folder that is missing, is no folder or may
/// not be written in by this process's effective ids (what creating in it is judged by; a read-only
/// volume answers EROFS): throws PlatformError naming it as the destination.
void checkDestinationFolder(const std::filesystem::path& folder);

}  // namespace falbrin
