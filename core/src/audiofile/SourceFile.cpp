// SPDX-License-Identifier: MIT
#include "audiofile/SourceFile.hpp"

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "falbrin/core/ByteOrder.hpp"
#include "falbrin/core/WaveMetadata.hpp"

namespace falbrin::audiofile {

namespace {

constexpr Status ioError = -36;  // the classic I/O error status

bool is(std::span<const std::uint8_t> bytes, std::size_t offset, const char (&id)[5]) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (bytes[offset + i] != static_cast<std::uint8_t>(id[i])) {
            return false;
        }
    }
    return true;
}

// The stream description of a format chunk, or none when it is too short to be one.
std::optional<StreamDescription> describe(std::span<const std::uint8_t> fmt, bool bigEndian) {
    if (fmt.size() < 16) {
        return std::nullopt;
    }
    std::uint32_t tag = bytes::uint16(fmt, 0, bigEndian);
    const std::uint32_t channels = bytes::uint16(fmt, 2, bigEndian);
    const std::uint32_t rate = bytes::uint32(fmt, 4, bigEndian);
    const std::uint32_t blockAlign = bytes::uint16(fmt, 12, bigEndian);
    std::uint32_t bits = bytes::uint16(fmt, 14, bigEndian);
    if (tag == 0xFFFE) {
        if (fmt.size() < 40) {
            return std::nullopt;
        }
        const std::uint32_t validBits = bytes::uint16(fmt, 18, bigEndian);
        if (validBits != 0) {
            bits = validBits;
        }
        // The sub-format GUID opens with the format tag, a 16-bit field in container byte order.
        tag = bytes::uint16(fmt, 24, bigEndian);
    }

    StreamDescription d;
    d.sampleRate = rate;
    d.channelsPerFrame = channels;
    d.bytesPerPacket = blockAlign;
    if (tag == 1 || tag == 3) {
        d.formatID = formatLinearPCM;
        d.framesPerPacket = 1;
        d.bytesPerFrame = blockAlign;
        d.bitsPerChannel = bits;
        if (tag == 3) {
            d.formatFlags = formatFlagIsFloat;
        } else if (bits > 8) {
            d.formatFlags = formatFlagIsSignedInteger;  // 8-bit WAVE samples are unsigned
        }
        if (channels != 0 && bits * channels == blockAlign * 8) {
            d.formatFlags |= formatFlagIsPacked;
        }
        if (bigEndian) {
            d.formatFlags |= formatFlagIsBigEndian;
        }
    } else {
        // A compressed or otherwise foreign coding: named the way the platform names WAVE codecs.
        d.formatID = tag == 6 ? fourCharCode("alaw") : tag == 7 ? fourCharCode("ulaw") : (0x6D730000u | tag);
        d.bitsPerChannel = 0;
    }
    return d;
}

}  // namespace

Status openForReading(const std::filesystem::path& path, FileHandle& out) noexcept {
    return SourceFile::open(path, out);
}

Status SourceFile::open(const std::filesystem::path& path, FileHandle& out) noexcept {
    out.reset();
    try {
        auto source = std::make_unique<SourceFile>();
        if (const int error = source->file_.open(path)) {
            if (error == ENOENT || error == ENOTDIR) {
                return fileNotFound;
            }
            if (error == EACCES || error == EPERM) {
                return permissionsError;
            }
            return ioError;
        }
        if (const Status status = source->parse(); status != noErr) {
            return status;
        }
        out = FileHandle(source.release());
        return noErr;
    } catch (...) {
        return unspecifiedError;  // allocation failure
    }
}

Status SourceFile::parse() {
    std::uint64_t fileSize = 0;
    if (file_.size(fileSize) != 0) {
        return ioError;
    }
    auto readAt = [this](std::uint64_t offset, std::span<std::uint8_t> into) -> std::optional<std::size_t> {
        std::size_t delivered = 0;
        if (file_.readAt(offset, into.data(), into.size(), delivered) != 0) {
            return std::nullopt;
        }
        return delivered;
    };

    std::array<std::uint8_t, 12> container{};
    const std::optional<std::size_t> got = readAt(0, container);
    if (!got) {
        return ioError;
    }
    if (*got < container.size() || !is(container, 8, "WAVE")) {
        return unsupportedFileType;
    }
    const bool bigEndian = is(container, 0, "RIFX");
    if (!bigEndian && !is(container, 0, "RIFF") && !is(container, 0, "RF64") && !is(container, 0, "BW64")) {
        return unsupportedFileType;
    }

    std::optional<StreamDescription> format;
    std::optional<std::uint64_t> ds64DataSize;
    std::optional<std::vector<std::uint8_t>> chan;
    bool haveData = false;
    std::vector<std::uint8_t> payload;
    std::uint64_t offset = 12;
    for (int budget = WaveMetadata::chunkHeaderBudget; budget > 0 && offset <= fileSize && fileSize - offset >= 8;
         --budget) {
        std::array<std::uint8_t, 8> header{};
        const std::optional<std::size_t> headerBytes = readAt(offset, header);
        if (!headerBytes) {
            return ioError;
        }
        if (*headerBytes < header.size()) {
            break;
        }
        std::uint64_t size = bytes::uint32(header, 4, bigEndian);
        const std::uint64_t remaining = fileSize - offset - 8;

        if (is(header, 0, "data")) {
            if (size == 0xFFFFFFFFu && ds64DataSize) {
                size = *ds64DataSize;
            }
            if (!haveData) {
                haveData = true;
                dataOffset_ = offset + 8;
                dataSize_ = size;
            }
        } else if (is(header, 0, "fmt ") || is(header, 0, "ds64") || is(header, 0, "chan")) {
            if (size <= remaining && size <= WaveMetadata::maxReadChunkSize) {
                payload.resize(static_cast<std::size_t>(size));
                const std::optional<std::size_t> payloadBytes = readAt(offset + 8, payload);
                if (!payloadBytes) {
                    return ioError;
                }
                if (*payloadBytes == payload.size()) {
                    if (is(header, 0, "fmt ")) {
                        if (!format) {
                            format = describe(payload, bigEndian);
                        }
                    } else if (is(header, 0, "ds64")) {
                        // The latest one, as the chunk walk takes it, so the data size is one it checked.
                        if (payload.size() >= 24) {
                            ds64DataSize = bytes::uint64LE(payload, 8);
                        }
                    } else if (!chan) {
                        chan = payload;
                    }
                }
            }
        }
        if (size > remaining) {
            break;  // a chunk running past the end is the last one
        }
        offset += 8 + size + (size % 2);
    }

    if (!format || !haveData) {
        return invalidFile;
    }
    format_ = *format;
    if (chan) {
        layout_ = decodeChanChunk(*chan, bigEndian, format_.channelsPerFrame);
    }
    return noErr;
}

Status SourceFile::dataFormat(StreamDescription& out) const noexcept {
    out = format_;
    return noErr;
}

Status SourceFile::audioDataByteCount(std::int64_t& out) const noexcept {
    out = static_cast<std::int64_t>(dataSize_);  // beyond 2^63 − 1 this reads negative, as documented
    return noErr;
}

Status SourceFile::channelLayoutSize(std::uint32_t& size) const noexcept {
    if (!layout_) {
        return invalidChunk;
    }
    size = static_cast<std::uint32_t>(layout_->byteSize());
    return noErr;
}

Status SourceFile::channelLayout(std::uint32_t size, void* buffer) const noexcept {
    if (!layout_) {
        return invalidChunk;
    }
    if (buffer == nullptr || size < layout_->byteSize()) {
        return badPropertySize;
    }
    layout_->encode(std::span(static_cast<std::uint8_t*>(buffer), size));
    return noErr;
}

Status SourceFile::read(std::int64_t startByte, std::uint32_t& byteCount, void* buffer) const noexcept {
    if (!file_.isOpen()) {
        byteCount = 0;
        return fileNotOpen;
    }
    if (startByte < 0) {
        byteCount = 0;
        return invalidPacketOffset;
    }
    const auto start = static_cast<std::uint64_t>(startByte);
    const std::uint32_t requested = byteCount;
    byteCount = 0;
    if (start >= dataSize_) {
        return requested == 0 ? noErr : endOfFile;
    }
    const std::uint64_t available = dataSize_ - start;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(requested, available));
    std::size_t delivered = 0;
    if (file_.readAt(dataOffset_ + start, buffer, wanted, delivered) != 0) {
        return ioError;
    }
    byteCount = static_cast<std::uint32_t>(delivered);
    return delivered < requested ? endOfFile : noErr;
}

Status SourceFile::finish() noexcept {
    file_.close();
    return noErr;
}

}  // namespace falbrin::audiofile
