// SPDX-License-Identifier: MIT
#include "ChunkWalker.hpp"

#include <algorithm>
#include <utility>

#include "falbrin/core/ByteOrder.hpp"
#include "falbrin/core/WaveMetadata.hpp"

namespace falbrin {

namespace {

bool is(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view id) {
    return std::equal(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

bool WaveChunk::is(std::string_view fourBytes) const noexcept { return falbrin::is(id, 0, fourBytes); }

ChunkWalker::ChunkWalker(std::uint64_t fileSize, ReadAt readAt, bool bigEndian)
    : fileSize_(fileSize),
      readAt_(std::move(readAt)),
      bigEndian_(bigEndian),
      budget_(WaveMetadata::chunkHeaderBudget) {}

std::optional<ChunkWalker> ChunkWalker::open(std::uint64_t fileSize, ReadAt readAt) {
    std::array<std::uint8_t, containerHeaderSize> container{};
    if (readAt(0, container) < container.size() || !is(container, 8, "WAVE")) {
        return std::nullopt;
    }
    const bool rifx = is(container, 0, "RIFX");
    if (!rifx && !is(container, 0, "RIFF") && !is(container, 0, "RF64") && !is(container, 0, "BW64")) {
        return std::nullopt;
    }
    return ChunkWalker(fileSize, std::move(readAt), rifx);
}

std::optional<WaveChunk> ChunkWalker::next() {
    if (ended_ || offset_ > fileSize_ || fileSize_ - offset_ < chunkHeaderSize) {
        return std::nullopt;
    }
    if (--budget_ == 0) {
        budgetSpent_ = true;
        ended_ = true;
        return std::nullopt;
    }
    std::array<std::uint8_t, chunkHeaderSize> header{};
    if (readAt_(offset_, header) < header.size()) {
        ended_ = true;
        return std::nullopt;
    }

    WaveChunk chunk;
    std::copy_n(header.begin(), chunk.id.size(), chunk.id.begin());
    chunk.offset = offset_;
    chunk.size = bytes::uint32(header, chunkSizeOffset, bigEndian_);
    if (chunk.size == sizeInDs64 && chunk.is("data") && ds64DataSize_) {
        chunk.size = *ds64DataSize_;
    }
    chunk.withinFile = chunk.size <= fileSize_ - offset_ - chunkHeaderSize;
    if (chunk.withinFile) {
        noteDs64(chunk);
        offset_ += chunkHeaderSize + chunk.size + (chunk.size % 2);
    } else {
        ended_ = true;  // nothing after it can be found
    }
    return chunk;
}

void ChunkWalker::noteDs64(const WaveChunk& chunk) {
    if (!chunk.is("ds64") || chunk.size < ds64Field::minimumPayload || chunk.size > WaveMetadata::maxReadChunkSize) {
        return;
    }
    std::array<std::uint8_t, 8> field{};
    if (readAt_(chunk.payloadOffset() + ds64Field::dataSize, field) == field.size()) {
        ds64DataSize_ = bytes::uint64LE(field, 0);  // the latest ds64 chunk counts
    }
}

std::size_t ChunkWalker::readPayload(const WaveChunk& chunk, std::vector<std::uint8_t>& into) const {
    into.resize(static_cast<std::size_t>(chunk.size));
    return readAt_(chunk.payloadOffset(), into);
}

}  // namespace falbrin
