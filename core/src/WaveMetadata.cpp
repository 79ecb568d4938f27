// SPDX-License-Identifier: MIT
#include "falbrin/core/WaveMetadata.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "InputFile.hpp"
#include "falbrin/core/ByteOrder.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin {

namespace {

bool is(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view id) {
    return std::equal(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool isReadChunk(std::span<const std::uint8_t> header) {
    return is(header, 0, "fmt ") || is(header, 0, "ds64") || is(header, 0, "iXML") || is(header, 0, "bext") ||
           is(header, 0, "chan");
}

// Walks the chunk list. `readAt(offset, buffer, count) -> delivered` throws the platform's error.
template <typename ReadAt>
WaveMetadata walk(std::uint64_t fileSize, ReadAt&& readAt) {
    std::array<std::uint8_t, 12> container{};
    if (readAt(0, container.data(), container.size()) < container.size()) {
        throw SplitError::message(Message::notWave);
    }
    if (!is(container, 8, "WAVE")) {
        throw SplitError::message(Message::notWave);
    }
    const bool riff = is(container, 0, "RIFF");
    const bool rifx = is(container, 0, "RIFX");
    if (!riff && !rifx && !is(container, 0, "RF64") && !is(container, 0, "BW64")) {
        throw SplitError::message(Message::notWave);
    }
    const bool bigEndian = rifx;

    WaveMetadata record;
    std::optional<std::uint64_t> ds64DataSize;
    std::uint64_t offset = 12;
    int budget = WaveMetadata::chunkHeaderBudget;
    std::vector<std::uint8_t> payload;

    while (offset <= fileSize && fileSize - offset >= 8) {
        if (--budget == 0) {
            throw SplitError::message(Message::tooManyChunks);
        }
        std::array<std::uint8_t, 8> header{};
        if (readAt(offset, header.data(), header.size()) < header.size()) {
            break;
        }

        std::uint64_t size = bytes::uint32(header, 4, bigEndian);
        if (size == 0xFFFFFFFFu && is(header, 0, "data") && ds64DataSize) {
            size = *ds64DataSize;
        }
        if (size > fileSize - offset - 8) {
            throw SplitError::message(Message::chunkTruncated);
        }

        if (isReadChunk(header)) {
            if (size > WaveMetadata::maxReadChunkSize) {
                throw SplitError::message(Message::metadataTooLarge);
            }
            payload.resize(static_cast<std::size_t>(size));
            if (readAt(offset + 8, payload.data(), payload.size()) < payload.size()) {
                throw SplitError::message(Message::metadataIncomplete);
            }

            if (is(header, 0, "fmt ")) {
                if (payload.size() >= 40 && bytes::uint16(payload, 0, bigEndian) == 0xFFFE) {
                    const std::uint32_t mask = bytes::uint32(payload, 20, bigEndian);
                    if (mask != 0) {
                        record.mask = mask;
                    }
                }
            } else if (is(header, 0, "ds64")) {
                if (payload.size() >= 24) {
                    ds64DataSize = bytes::uint64LE(payload, 8);
                }
            } else if (is(header, 0, "iXML")) {
                record.ixml = payload;
            } else if (is(header, 0, "bext")) {
                record.broadcast = payload;
            } else {
                record.hasChannelChunk = true;
            }
        }
        offset += 8 + size + (size % 2);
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
    return walk(fileSize, [&](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
        std::size_t delivered = 0;
        if (const int error = file.readAt(offset, buffer, count, delivered)) {
            throw platformError(error, url);
        }
        return delivered;
    });
    // The handle closes on every path as `file` goes out of scope.
}

WaveMetadata WaveMetadata::read(std::span<const std::uint8_t> data) {
    return walk(data.size(), [&](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) -> std::size_t {
        if (offset >= data.size()) {
            return 0;
        }
        const std::size_t n = std::min<std::size_t>(count, data.size() - static_cast<std::size_t>(offset));
        if (n > 0) {
            std::memcpy(buffer, data.data() + offset, n);  // an empty payload's buffer may be null
        }
        return n;
    });
}

std::optional<ChannelOrder> WaveMetadata::maskOrder() const {
    if (!mask) {
        return std::nullopt;
    }
    if (std::popcount(*mask) != 6) {
        return std::nullopt;
    }
    ChannelOrder order;
    for (int bit = 0; bit < 32; ++bit) {
        if ((*mask & (std::uint32_t{1} << bit)) == 0) {
            continue;
        }
        switch (bit) {
        case 0:
            order.push_back(Channel::left);
            break;
        case 1:
            order.push_back(Channel::right);
            break;
        case 2:
            order.push_back(Channel::center);
            break;
        case 3:
            order.push_back(Channel::lfe);
            break;
        case 4:
        case 9:
            order.push_back(Channel::leftSurround);
            break;
        case 5:
        case 10:
            order.push_back(Channel::rightSurround);
            break;
        default:
            return std::nullopt;
        }
    }
    if (!isCompleteOrder(order)) {
        return std::nullopt;
    }
    return order;
}

}  // namespace falbrin
