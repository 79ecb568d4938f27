// SPDX-License-Identifier: MIT
#include "audiofile/ChannelLayout.hpp"

#include <cstring>

#include "falbrin/core/ByteOrder.hpp"

namespace falbrin::audiofile {

namespace {

// Status of a layout query the format service cannot answer.
constexpr Status unknownFormat = fourCharStatus("!fmt");

void putWord(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) noexcept {
    std::memcpy(out.data() + offset, &value, sizeof value);  // host order: an in-memory record
}

}  // namespace

void ChannelLayout::encode(std::span<std::uint8_t> out) const noexcept {
    std::memset(out.data(), 0, byteSize());
    putWord(out, layoutField::tag, tag);
    putWord(out, layoutField::bitmap, bitmap);
    putWord(out, layoutField::descriptionCount, static_cast<std::uint32_t>(labels.size()));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        putWord(out, layoutLabelOffset(i), labels[i]);
    }
}

std::uint32_t layoutWord(std::span<const std::uint8_t> record, std::size_t byteOffset) noexcept {
    std::uint32_t value = 0;
    std::memcpy(&value, record.data() + byteOffset, sizeof value);
    return value;
}

std::optional<ChannelLayout> decodeChanChunk(std::span<const std::uint8_t> payload, bool bigEndian,
                                             std::uint32_t channels) {
    if (payload.size() < layoutHeaderSize) {
        return std::nullopt;
    }
    for (const bool order : {bigEndian, !bigEndian}) {
        const std::uint32_t tag = bytes::uint32(payload, layoutField::tag, order);
        const std::uint32_t count = bytes::uint32(payload, layoutField::descriptionCount, order);
        const std::uint64_t needed = layoutHeaderSize + std::uint64_t{layoutDescriptionSize} * count;
        const bool tagFits =
            tag == layoutTagUseDescriptions || tag == layoutTagUseBitmap || (tag & 0xFFFFu) == channels;
        if (needed > payload.size() || !tagFits) {
            continue;
        }
        ChannelLayout layout;
        layout.tag = tag;
        layout.bitmap = bytes::uint32(payload, layoutField::bitmap, order);
        layout.labels.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            layout.labels.push_back(bytes::uint32(payload, layoutLabelOffset(i), order));
        }
        return layout;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint32_t>> labelsForTag(std::uint32_t tag) {
    // Label values: 1 L, 2 R, 3 C, 4 LFE, 5 Ls, 6 Rs, 9 centre surround, 33/34 rear surround L/R,
    // 42 mono.
    switch (tag) {
    case 0x00640001:
        return std::vector<std::uint32_t>{42};  // mono
    case 0x00650002:
        return std::vector<std::uint32_t>{1, 2};  // stereo
    case 0x00790006:
        return std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6};  // MPEG 5.1 A
    case 0x007A0006:
        return std::vector<std::uint32_t>{1, 2, 5, 6, 3, 4};  // MPEG 5.1 B
    case 0x007B0006:
        return std::vector<std::uint32_t>{1, 3, 2, 5, 6, 4};  // MPEG 5.1 C
    case 0x007C0006:
        return std::vector<std::uint32_t>{3, 1, 2, 5, 6, 4};  // MPEG 5.1 D
    case 0x00BB0006:
        return std::vector<std::uint32_t>{1, 2, 3, 4, 33, 34};  // WAVE 5.1 B
    case 0x00D50006:
        return std::vector<std::uint32_t>{1, 3, 2, 33, 34, 4};  // Ogg 5.1
    case 0x00730006:
        return std::vector<std::uint32_t>{1, 2, 33, 34, 3, 9};  // hexagonal
    case 0x008B0006:
        return std::vector<std::uint32_t>{1, 2, 5, 6, 3, 9};  // 6.0 (AudioUnit)
    case 0x008D0006:
        return std::vector<std::uint32_t>{3, 1, 2, 5, 6, 9};  // 6.0 (AAC)
    case 0x00970006:
        return std::vector<std::uint32_t>{1, 3, 2, 5, 6, 9};  // 6.0 A (E-AC-3)
    case 0x00800008:
        return std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 33, 34};  // MPEG 7.1 C: sides, then rears
    case 0x00BC0008:
        return std::vector<std::uint32_t>{1, 2, 3, 4, 33, 34, 5, 6};  // WAVE 7.1: rears, then sides
    default:
        return std::nullopt;
    }
}

std::vector<std::uint32_t> labelsForBitmap(std::uint32_t bitmap) {
    std::vector<std::uint32_t> labels;
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        if ((bitmap & (std::uint32_t{1} << bit)) != 0) {
            labels.push_back(bit + 1);
        }
    }
    return labels;
}

namespace {

std::optional<ChannelLayout> expanded(LayoutQuery query, std::uint32_t specifier) {
    ChannelLayout layout;
    if (query == LayoutQuery::forBitmap) {
        layout.labels = labelsForBitmap(specifier);
        if (layout.labels.empty()) {
            return std::nullopt;
        }
        return layout;
    }
    std::optional<std::vector<std::uint32_t>> labels = labelsForTag(specifier);
    if (!labels) {
        return std::nullopt;
    }
    layout.labels = std::move(*labels);
    return layout;
}

}  // namespace

Status getExpandedLayoutSize(LayoutQuery query, std::uint32_t specifier, std::uint32_t& size) noexcept {
    try {
        const std::optional<ChannelLayout> layout = expanded(query, specifier);
        if (!layout) {
            return unknownFormat;
        }
        size = static_cast<std::uint32_t>(layout->byteSize());
        return noErr;
    } catch (...) {
        return unspecifiedError;
    }
}

Status getExpandedLayout(LayoutQuery query, std::uint32_t specifier, std::uint32_t size, void* buffer) noexcept {
    try {
        const std::optional<ChannelLayout> layout = expanded(query, specifier);
        if (!layout) {
            return unknownFormat;
        }
        if (buffer == nullptr || size < layout->byteSize()) {
            return badPropertySize;
        }
        layout->encode(std::span(static_cast<std::uint8_t*>(buffer), size));
        return noErr;
    } catch (...) {
        return unspecifiedError;
    }
}

}  // namespace falbrin::audiofile
