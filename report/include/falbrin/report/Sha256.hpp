// SPDX-License-Identifier: MIT
#pragma once

// SHA-256 (FIPS 180-4), streamed: a master of many gigabytes is hashed in blocks, never held whole.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace falbrin::report {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256() noexcept;
    /// Adds bytes to the message; pieces of any size, in order.
    void update(std::span<const std::uint8_t> bytes) noexcept;
    /// The digest of everything added; the object is spent afterwards.
    [[nodiscard]] Digest finish() noexcept;

private:
    void compress(const std::uint8_t* block) noexcept;

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes
};

/// 64 lower-case hexadecimal digits, as sha256sum prints them.
[[nodiscard]] std::string hexDigest(const Sha256::Digest& digest);

/// The digest of the file's bytes, read front to back in blocks of 1 MiB. `cancelled` (may be empty)
/// is asked between blocks. Throws the platform's error (PlatformError) when the file cannot be read
/// and CancellationError when cancelled.
[[nodiscard]] Sha256::Digest sha256File(const std::filesystem::path& path, const std::function<bool()>& cancelled = {});

}  // namespace falbrin::report
