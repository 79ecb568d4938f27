// SPDX-License-Identifier: MIT
#pragma once

// A read-only file handle for the WAVE walkers: positional reads that never move a shared cursor,
// so one handle may serve several threads. Errors are errno values, never exceptions.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace falbrin {

class InputFile {
public:
    InputFile() noexcept = default;
    InputFile(InputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { close(); }

    /// Opens the regular file `path` for reading; returns 0 or the errno value (EISDIR for a folder,
    /// ENXIO for a device, a pipe or anything else that is not a regular file).
    [[nodiscard]] int open(const std::filesystem::path& path) noexcept;
    [[nodiscard]] bool isOpen() const noexcept { return fd_ >= 0; }

    /// The size in bytes, found by seeking to the end; returns 0 or the errno value.
    [[nodiscard]] int size(std::uint64_t& out) const noexcept;

    /// Reads up to `count` bytes at `offset`, retrying short reads until the count or the end of
    /// the file; `delivered` is the bytes read. Returns 0 or the errno value.
    [[nodiscard]] int readAt(std::uint64_t offset, void* buffer, std::size_t count,
                             std::size_t& delivered) const noexcept;

    void close() noexcept;

private:
    int fd_ = -1;
};

}  // namespace falbrin
