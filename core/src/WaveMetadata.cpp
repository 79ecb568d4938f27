// SPDX-License-Identifier: MIT
#include "falbrin/core/WaveMetadata.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "ChunkWalker.hpp"
#include "FormatChunk.hpp"
#include "InputFile.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin {

namespace {

// The chunks whose payload the walk reads into memory.
bool isReadChunk(const WaveChunk& chunk) {
    return chunk.is("fmt ") || chunk.is("ds64") || chunk.is("iXML") || chunk.is("bext") || chunk.is("chan");
}

// Walks the chunk list. `readAt` throws the platform's error.
WaveMetadata walk(std::uint64_t fileSize, ChunkWalker::ReadAt readAt) {
    std::optional<ChunkWalker> walker = ChunkWalker::open(fileSize, std::move(readAt));
    if (!walker) {
        throw SplitError::message(Message::notWave);
    }

    WaveMetadata record;
    record.bigEndian = walker->bigEndian();
    // The format and the speaker mask come from one chunk, the first; a later one may only repeat it.
    std::optional<std::vector<std::uint8_t>> format;
    std::vector<std::uint8_t> payload;
    while (const std::optional<WaveChunk> chunk = walker->next()) {
        if (!chunk->withinFile) {
            throw SplitError::message(Message::chunkTruncated);
        }
        if (!isReadChunk(*chunk)) {
            continue;
        }
        if (chunk->size > WaveMetadata::maxReadChunkSize) {
            throw SplitError::message(Message::metadataTooLarge);
        }
        if (walker->readPayload(*chunk, payload) < payload.size()) {
            throw SplitError::message(Message::metadataIncomplete);
        }

        if (chunk->is("fmt ")) {
            if (format) {
                if (payload != *format) {
                    throw SplitError::message(Message::conflictingFormat);
                }
                continue;
            }
            format = payload;
            const std::optional<FormatChunk> fields = FormatChunk::read(payload, walker->bigEndian());
            if (fields && fields->channelMask != 0) {
                record.mask = fields->channelMask;
            }
        } else if (chunk->is("iXML")) {
            record.ixml = payload;
        } else if (chunk->is("bext")) {
            record.broadcast = payload;
        } else if (chunk->is("chan")) {
            record.hasChannelChunk = true;
        }
        // ds64: the walker keeps its data size.
    }
    if (walker->budgetSpent()) {
        throw SplitError::message(Message::tooManyChunks);
    }
    return record;
}

}  // namespace

WaveMetadata WaveMetadata::read(const std::filesystem::path& url) {
    InputFile file;
    if (const int error = file.open(url)) {
        throw platformError(error, url);
    }
    std::uint64_t fileSize = 0;
    if (const int error = file.size(fileSize)) {
        throw platformError(error, url);
    }
    return walk(fileSize, [&](std::uint64_t offset, std::span<std::uint8_t> into) {
        std::size_t delivered = 0;
        if (const int error = file.readAt(offset, into.data(), into.size(), delivered)) {
            throw platformError(error, url);
        }
        return delivered;
    });
    // The handle closes on every path as `file` goes out of scope.
}

WaveMetadata WaveMetadata::read(std::span<const std::uint8_t> data) {
    return walk(data.size(), [data](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        if (offset >= data.size()) {
            return 0;
        }
        const std::size_t n = std::min<std::size_t>(into.size(), data.size() - static_cast<std::size_t>(offset));
        if (n > 0) {
            std::memcpy(into.data(), data.data() + offset, n);  // an empty payload's buffer may be null
        }
        return n;
    });
}

std::optional<ChannelOrder> WaveMetadata::maskOrder(Layout layout) const {
    if (!mask) {
        return std::nullopt;
    }
    return layout.maskOrder(*mask);
}

}  // namespace falbrin
