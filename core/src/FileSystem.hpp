// SPDX-License-Identifier: MIT
#pragma once

// The few file-system operations the export needs beyond std::filesystem: an exclusive folder
// creation, a move that never replaces its target, the volume's free space and durable flushes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace falbrin::fileops {

/// Owns one POSIX file descriptor and closes it once.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { (void)close(); }

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
    [[nodiscard]] int release() noexcept;

    /// Closes now; returns 0 or the errno of close(2). The descriptor is gone either way.
    [[nodiscard]] int close() noexcept;

private:
    int fd_ = -1;
};

/// Makes one folder (no intermediate folders). Fails, with std::filesystem::filesystem_error, when
/// anything already has that name or the folder cannot be made.
void createDirectory(const std::filesystem::path& path);

/// Renames `from` to `to` in one step and never replaces what is at `to`, not even an empty folder.
/// Returns std::errc::file_exists when `to` is taken, another error code when the move failed, or an
/// empty code on success. Meant for folders (the portable fallback reserves `to` with mkdir).
[[nodiscard]] std::error_code moveWithoutReplacing(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) noexcept;

/// The portable form of moveWithoutReplacing for systems without an exclusive rename: claims `to`
/// with mkdir, which is exclusive everywhere, then renames over that empty folder of our own.
[[nodiscard]] std::error_code moveByReservingName(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) noexcept;

/// Bytes available to this user on the volume holding `folder`, or no value when the volume
/// reports none. Throws std::filesystem::filesystem_error when the volume cannot be asked.
[[nodiscard]] std::optional<std::int64_t> availableCapacity(const std::filesystem::path& folder);

/// Flushes a file's or folder's contents and metadata to stable storage (fsync). A folder is
/// flushed so that the names created or moved inside it survive a power loss.
[[nodiscard]] std::error_code syncPath(const std::filesystem::path& path) noexcept;

/// std::errc value for the current errno.
[[nodiscard]] std::error_code lastError() noexcept;

}  // namespace falbrin::fileops
