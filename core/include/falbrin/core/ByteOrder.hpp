// SPDX-License-Identifier: MIT
#pragma once

// Integers assembled from file bytes in an explicit byte order, never the host's. Callers guarantee
// that the bytes exist.

#include <cstddef>
#include <cstdint>
#include <span>

namespace falbrin::bytes {

[[nodiscard]] constexpr std::uint16_t uint16(std::span<const std::uint8_t> data, std::size_t offset,
                                             bool bigEndian) noexcept {
    const auto a = static_cast<std::uint16_t>(data[offset]);
    const auto b = static_cast<std::uint16_t>(data[offset + 1]);
    return static_cast<std::uint16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
}

/// The four bytes at `offset`, most significant first when `bigEndian`, least significant first otherwise.
[[nodiscard]] constexpr std::uint32_t uint32(std::span<const std::uint8_t> data, std::size_t offset,
                                             bool bigEndian) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = bigEndian ? offset + i : offset + 3 - i;
        value = (value << 8) | data[at];
    }
    return value;
}

/// The eight little-endian bytes at `offset`.
[[nodiscard]] constexpr std::uint64_t uint64LE(std::span<const std::uint8_t> data, std::size_t offset) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value = (value << 8) | data[offset + 7 - i];
    }
    return value;
}

}  // namespace falbrin::bytes
