// SPDX-License-Identifier: MIT
#include "FormatChunk.hpp"

#include "falbrin/core/ByteOrder.hpp"

namespace falbrin {

namespace {

// The format code opens the sub-format GUID {0000xxxx-0000-0010-8000-00AA00389B71}, a 16-bit
// field in the container's byte order.
std::uint16_t subFormatCode(std::span<const std::uint8_t> payload, bool bigEndian) {
    return bytes::uint16(payload, fmtField::subFormat, bigEndian);
}

}  // namespace

std::optional<FormatChunk> FormatChunk::read(std::span<const std::uint8_t> payload, bool bigEndian) {
    if (payload.size() < fmtField::plainSize) {
        return std::nullopt;
    }
    FormatChunk format;
    format.formatTag = bytes::uint16(payload, fmtField::formatTag, bigEndian);
    format.channels = bytes::uint16(payload, fmtField::channels, bigEndian);
    format.sampleRate = bytes::uint32(payload, fmtField::sampleRate, bigEndian);
    format.blockAlign = bytes::uint16(payload, fmtField::blockAlign, bigEndian);
    format.bitsPerSample = bytes::uint16(payload, fmtField::bitsPerSample, bigEndian);
    if (format.formatTag == formatTagExtensible) {
        if (payload.size() < fmtField::extensibleSize) {
            return std::nullopt;
        }
        if (const std::uint16_t validBits = bytes::uint16(payload, fmtField::validBitsPerSample, bigEndian)) {
            format.bitsPerSample = validBits;
        }
        format.channelMask = bytes::uint32(payload, fmtField::channelMask, bigEndian);
        format.formatTag = subFormatCode(payload, bigEndian);
    }
    return format;
}

}  // namespace falbrin
