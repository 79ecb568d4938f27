// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace morvel::loudness {

/// Decodes one stored sample to a 32-bit float, full scale +-1. Specialised at compile time per
/// width (bytes), float flag and byte order so that the per-frame loop carries no format tests.
/// Integers are placed in the top bits of a signed 32-bit word, scaled by 2^-31 in double precision
/// and rounded once to float. Non-finite results read as 0 so they can never poison a filter.
template <int Width, bool IsFloat, bool BigEndian>
[[nodiscard]] inline float decodeSample(const unsigned char* b) noexcept {
    static_assert((!IsFloat && (Width == 2 || Width == 3 || Width == 4)) || (IsFloat && (Width == 4 || Width == 8)),
                  "unsupported sample format");
    auto u = [b](int i) noexcept { return static_cast<std::uint32_t>(b[i]); };
    float value = 0;
    if constexpr (!IsFloat) {
        std::uint32_t word = 0;
        if constexpr (Width == 2) {
            word = BigEndian ? (u(0) << 24) | (u(1) << 16) : (u(1) << 24) | (u(0) << 16);
        } else if constexpr (Width == 3) {
            word = BigEndian ? (u(0) << 24) | (u(1) << 16) | (u(2) << 8) : (u(2) << 24) | (u(1) << 16) | (u(0) << 8);
        } else {
            word = BigEndian ? (u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3)
                             : (u(3) << 24) | (u(2) << 16) | (u(1) << 8) | u(0);
        }
        constexpr double scale = 1.0 / 2147483648.0;
        value = static_cast<float>(static_cast<double>(std::bit_cast<std::int32_t>(word)) * scale);
    } else if constexpr (Width == 4) {
        const std::uint32_t word = BigEndian ? (u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3)
                                             : (u(3) << 24) | (u(2) << 16) | (u(1) << 8) | u(0);
        value = std::bit_cast<float>(word);
    } else {
        auto w = [b](int i) noexcept { return static_cast<std::uint64_t>(b[i]); };
        const std::uint64_t word = BigEndian ? (w(0) << 56) | (w(1) << 48) | (w(2) << 40) | (w(3) << 32) |
                                                   (w(4) << 24) | (w(5) << 16) | (w(6) << 8) | w(7)
                                             : (w(7) << 56) | (w(6) << 48) | (w(5) << 40) | (w(4) << 32) |
                                                   (w(3) << 24) | (w(2) << 16) | (w(1) << 8) | w(0);
        value = static_cast<float>(std::bit_cast<double>(word));
    }
    if constexpr (IsFloat) {
        return std::isfinite(value) ? value : 0.0f;
    } else {
        return value;  // integers are always finite
    }
}

/// The same value as decodeSample, for a sample that is not the last of its buffer: a 24-bit integer
/// is read as one 32-bit word from its first byte with the byte after it shifted out, which is exact
/// because a 24-bit integer and its power-of-two scale are exact in single precision. The byte after
/// the sample must be readable.
template <int Width, bool IsFloat, bool BigEndian>
[[nodiscard]] inline float decodeSampleNotLast(const unsigned char* b) noexcept {
    if constexpr (!IsFloat && Width == 3 && std::endian::native == std::endian::little) {
        std::uint32_t word;
        std::memcpy(&word, b, sizeof word);
        if constexpr (BigEndian) {
            word = __builtin_bswap32(word) & 0xFFFFFF00u;
        } else {
            word <<= 8;
        }
        return static_cast<float>(std::bit_cast<std::int32_t>(word)) * 0x1p-31f;
    } else {
        return decodeSample<Width, IsFloat, BigEndian>(b);
    }
}

}  // namespace morvel::loudness
