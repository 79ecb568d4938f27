// SPDX-License-Identifier: MIT
#pragma once

// One pass over the chunk list of a RIFF, RF64, BW64 or RIFX file with form WAVE: recognises the
// container and its byte order, hands out one chunk header after another, takes a data chunk's
// true size from an earlier ds64 chunk, skips pad bytes and keeps the chunk-header budget. What a
// chunk means, and which damage is fatal, is left to the caller.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace falbrin {

/// The file's identifier (RIFF, RF64, BW64, RIFX), its size field and the form type WAVE.
constexpr std::size_t containerHeaderSize = 12;
/// Identifier, then the payload size in the container's byte order.
constexpr std::size_t chunkHeaderSize = 8;
constexpr std::size_t chunkSizeOffset = 4;

/// Fields of a ds64 chunk's payload, always little-endian whatever the container.
namespace ds64Field {
constexpr std::size_t dataSize = 8;  // after the 64-bit RIFF size
/// A shorter ds64 chunk gives no data size.
constexpr std::size_t minimumPayload = 24;
}  // namespace ds64Field

/// A data chunk whose size field holds this takes its size from ds64.
constexpr std::uint32_t sizeInDs64 = 0xFFFFFFFF;

struct WaveChunk {
    std::array<std::uint8_t, 4> id{};
    std::uint64_t offset = 0;  // of the header
    std::uint64_t size = 0;    // of the payload; for a data chunk the ds64 size when its field says so
    bool withinFile = true;    // the payload ends at or before the end of the file (the pad byte may be missing)

    [[nodiscard]] bool is(std::string_view fourBytes) const noexcept;
    [[nodiscard]] std::uint64_t payloadOffset() const noexcept { return offset + chunkHeaderSize; }
};

class ChunkWalker {
public:
    /// Reads up to `into.size()` bytes at `offset` and returns how many arrived; fewer only at the
    /// end of the file. Read errors are the caller's to report: the function throws them.
    using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;

    /// Reads the container header. None when the file is no WAVE container: fewer than 12 bytes,
    /// a form other than "WAVE", an identifier other than the four (compared case-sensitively).
    [[nodiscard]] static std::optional<ChunkWalker> open(std::uint64_t fileSize, ReadAt readAt);

    /// RIFX: chunk sizes and format fields are big-endian.
    [[nodiscard]] bool bigEndian() const noexcept { return bigEndian_; }

    /// The next chunk header, or none at the end of the list: fewer than 8 bytes left, a short
    /// header read, the chunk after one that runs past the end of the file, or the budget spent.
    [[nodiscard]] std::optional<WaveChunk> next();

    /// The walk stopped at a header beyond the budget (WaveMetadata::chunkHeaderBudget) that lay
    /// inside the file.
    [[nodiscard]] bool budgetSpent() const noexcept { return budgetSpent_; }

    /// Reads the chunk's payload into `into`, resized to its size; returns the bytes that arrived.
    std::size_t readPayload(const WaveChunk& chunk, std::vector<std::uint8_t>& into) const;

private:
    ChunkWalker(std::uint64_t fileSize, ReadAt readAt, bool bigEndian);

    void noteDs64(const WaveChunk& chunk);

    std::uint64_t fileSize_;
    ReadAt readAt_;
    bool bigEndian_;
    std::uint64_t offset_ = containerHeaderSize;
    int budget_;
    bool ended_ = false;
    bool budgetSpent_ = false;
    std::optional<std::uint64_t> ds64DataSize_;
};

}  // namespace falbrin
