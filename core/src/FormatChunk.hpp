// SPDX-License-Identifier: MIT
#pragma once

// The fields of a WAVE 'fmt ' chunk, plain (WAVEFORMAT / PCMWAVEFORMAT, WAVEFORMATEX) or
// WAVE_FORMAT_EXTENSIBLE, read in the container's byte order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace falbrin {

/// Byte offsets in a format chunk's payload.
namespace fmtField {
constexpr std::size_t formatTag = 0;       // 16 bits
constexpr std::size_t channels = 2;        // 16 bits
constexpr std::size_t sampleRate = 4;      // 32 bits
constexpr std::size_t blockAlign = 12;     // 16 bits, bytes per frame
constexpr std::size_t bitsPerSample = 14;  // 16 bits
constexpr std::size_t plainSize = 16;      // the smallest format chunk

// WAVE_FORMAT_EXTENSIBLE, after the 16-bit extension size at 16
constexpr std::size_t validBitsPerSample = 18;  // 16 bits
constexpr std::size_t channelMask = 20;         // 32 bits
constexpr std::size_t subFormat = 24;           // 16-byte GUID
constexpr std::size_t extensibleSize = 40;
}  // namespace fmtField

constexpr std::uint16_t formatTagPCM = 1;
constexpr std::uint16_t formatTagFloat = 3;
constexpr std::uint16_t formatTagALaw = 6;
constexpr std::uint16_t formatTagMuLaw = 7;
constexpr std::uint16_t formatTagExtensible = 0xFFFE;

struct FormatChunk {
    std::uint16_t formatTag = 0;  // for an extensible chunk, the code in its sub-format GUID
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;  // for an extensible chunk, its valid bits when not 0
    std::uint32_t channelMask = 0;    // extensible only; 0 names no speakers

    /// The fields of `payload`, or none when it is shorter than a plain chunk, or is extensible
    /// and shorter than an extensible one.
    [[nodiscard]] static std::optional<FormatChunk> read(std::span<const std::uint8_t> payload, bool bigEndian);
};

}  // namespace falbrin
