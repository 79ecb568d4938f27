// SPDX-License-Identifier: MIT
#include "FormatChunk.hpp"

#include "falbrin/core/ByteOrder.hpp"

namespace falbrin {

namespace {

// The format code opens the sub-format GUID {0000xxxx-0000-0010-8000-00AA00389B71}. Little-endian
// files store the GUID's first field, a 32-bit word, little-endian. RIFX writers differ: some put
// the 16-bit code first, big-endian (00 01 00 00 ...), others write every GUID field big-endian
// (00 00 00 01 00 00 00 10 ...), which leaves the code in the second 16 bits.
std::uint16_t subFormatCode(std::span<const std::uint8_t> payload, bool bigEndian) {
    const std::uint16_t first = bytes::uint16(payload, fmtField::subFormat, bigEndian);
    if (bigEndian && first == 0) {
        return bytes::uint16(payload, fmtField::subFormat + 2, true);
    }
    return first;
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
