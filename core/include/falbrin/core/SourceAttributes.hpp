// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace falbrin {

/// A file-system timestamp at the file system's own precision (nanoseconds on Linux).
using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

/// Size and modification time of a file as the file system reports them. Either may be absent.
struct SourceAttributes {
    std::optional<std::int64_t> size;
    std::optional<FileTime> modified;

    friend bool operator==(const SourceAttributes&, const SourceAttributes&) = default;
};

/// Reads the attributes of the item at `path`; throws the platform's error (std::system_error)
/// when they cannot be read, for example when the file does not exist.
[[nodiscard]] SourceAttributes sourceAttributes(const std::filesystem::path& path);

}  // namespace falbrin
