// SPDX-License-Identifier: MIT
#pragma once

// The channel-layout record the service hands out ('cmap', 'cmpl', 'cmpb'): in host byte order, a
// 32-bit layout tag, a 32-bit channel bitmap, a 32-bit description count, then 20-byte descriptions
// (label, flags, three float coordinates). This is an in-memory record, not a file format.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "falbrin/core/AudioFileService.hpp"

namespace falbrin::audiofile {

inline constexpr std::uint32_t layoutTagUseDescriptions = 0;
inline constexpr std::uint32_t layoutTagUseBitmap = 0x10000;

/// Byte offsets in a layout record, the same in a 'chan' chunk's payload (in the chunk's byte order).
namespace layoutField {
constexpr std::size_t tag = 0;               // 32 bits
constexpr std::size_t bitmap = 4;            // 32 bits, read for layoutTagUseBitmap
constexpr std::size_t descriptionCount = 8;  // 32 bits
constexpr std::size_t descriptions = 12;     // the first description
}  // namespace layoutField

inline constexpr std::size_t layoutHeaderSize = layoutField::descriptions;
inline constexpr std::size_t layoutDescriptionSize = 20;

/// The byte offset of description `index`'s label, its first field (32 bits).
[[nodiscard]] constexpr std::size_t layoutLabelOffset(std::size_t index) noexcept {
    return layoutField::descriptions + layoutDescriptionSize * index;
}

struct ChannelLayout {
    std::uint32_t tag = 0;
    std::uint32_t bitmap = 0;
    std::vector<std::uint32_t> labels;  // one description per entry; flags and coordinates are zero

    [[nodiscard]] std::size_t byteSize() const noexcept {
        return layoutHeaderSize + layoutDescriptionSize * labels.size();
    }
    /// Writes the record into `out` (at least byteSize() bytes).
    void encode(std::span<std::uint8_t> out) const noexcept;
};

/// The host-order word at `byteOffset` of a layout record (a layoutField or layoutLabelOffset).
[[nodiscard]] std::uint32_t layoutWord(std::span<const std::uint8_t> record, std::size_t byteOffset) noexcept;

/// Decodes a 'chan' chunk payload. The byte order of the layout inside WAVE is not fixed anywhere,
/// so the order that is self-consistent wins, the container's first: the payload must hold all its
/// descriptions, and the tag must be "use descriptions", "use bitmap" or carry `channels` in its
/// low 16 bits. No consistent reading gives no layout.
[[nodiscard]] std::optional<ChannelLayout> decodeChanChunk(std::span<const std::uint8_t> payload, bool bigEndian,
                                                           std::uint32_t channels);

/// The labels a layout tag stands for, for the tags we know; none for the others.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> labelsForTag(std::uint32_t tag);

/// Label k for bit k − 1 of the bitmap, in ascending bit order.
[[nodiscard]] std::vector<std::uint32_t> labelsForBitmap(std::uint32_t bitmap);

}  // namespace falbrin::audiofile
