// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "falbrin/core/Channel.hpp"
#include "falbrin/core/Layout.hpp"

namespace falbrin {

/// Packs a four-character chunk identifier into 32 bits, the first character in the most
/// significant byte: fourCC("bext") == 0x62657874. `text` holds four ASCII characters.
[[nodiscard]] constexpr std::uint32_t fourCC(std::string_view text) noexcept {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        code = (code << 8) | (i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0u);
    }
    return code;
}

/// What one walk of a WAVE file's chunk list found that the audio-file service does not report.
struct WaveMetadata {
    /// At most this many chunk headers are examined; the 100,000th header inside the file fails.
    static constexpr int chunkHeaderBudget = 100'000;
    /// Largest payload of a chunk that is read into memory (fmt, ds64, iXML, bext, chan), in bytes.
    static constexpr std::uint32_t maxReadChunkSize = 8'388'608;

    std::optional<std::uint32_t> mask;                   // non-zero extensible speaker mask of the format chunk
    std::optional<std::vector<std::uint8_t>> ixml;       // payload of the last "iXML" chunk
    std::optional<std::vector<std::uint8_t>> broadcast;  // payload of the last "bext" chunk (may be empty)
    bool hasChannelChunk = false;                        // at least one "chan" chunk
    bool bigEndian = false;  // RIFX: the numbers inside its chunks (bext's time reference) are big-endian

    /// Walks the file's chunks. Reads headers and the five metadata kinds only; audio is skipped.
    /// The format chunk is the first 'fmt ' chunk; a later one must repeat it byte for byte.
    /// Throws SplitError::message for a file that is no WAVE container, whose chunks are damaged
    /// or whose format chunks disagree,
    /// and the platform's error (std::system_error) when the file cannot be opened or read.
    [[nodiscard]] static WaveMetadata read(const std::filesystem::path& url);

    /// The same walk over bytes in memory.
    [[nodiscard]] static WaveMetadata read(std::span<const std::uint8_t> file);

    /// The channel order of `layout` the mask names (Layout::maskOrder). No mask, or any other mask,
    /// gives no order.
    [[nodiscard]] std::optional<ChannelOrder> maskOrder(Layout layout = Layout::fivePointOne) const;

    friend bool operator==(const WaveMetadata&, const WaveMetadata&) = default;
};

}  // namespace falbrin
