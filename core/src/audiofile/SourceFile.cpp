// SPDX-License-Identifier: MIT
#include "audiofile/SourceFile.hpp"

#include <cerrno>
#include <memory>
#include <vector>

#include "ChunkWalker.hpp"
#include "FormatChunk.hpp"
#include "falbrin/core/WaveMetadata.hpp"

namespace falbrin::audiofile {

namespace {

constexpr Status ioError = -36;  // the classic I/O error status

// A read error while walking the chunk list; parse() turns it into the I/O status.
struct ReadFailure {};

// The stream description of a format chunk, or none when it is too short to be one.
std::optional<StreamDescription> describe(std::span<const std::uint8_t> payload, bool bigEndian) {
    const std::optional<FormatChunk> fmt = FormatChunk::read(payload, bigEndian);
    if (!fmt) {
        return std::nullopt;
    }
    const std::uint32_t tag = fmt->formatTag;
    const std::uint32_t channels = fmt->channels;
    const std::uint32_t blockAlign = fmt->blockAlign;
    const std::uint32_t bits = fmt->bitsPerSample;

    StreamDescription d;
    d.sampleRate = fmt->sampleRate;
    d.channelsPerFrame = channels;
    d.bytesPerPacket = blockAlign;
    if (tag == formatTagPCM || tag == formatTagFloat) {
        d.formatID = formatLinearPCM;
        d.framesPerPacket = 1;
        d.bytesPerFrame = blockAlign;
        d.bitsPerChannel = bits;
        if (tag == formatTagFloat) {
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
        d.formatID = tag == formatTagALaw    ? fourCharCode("alaw")
                     : tag == formatTagMuLaw ? fourCharCode("ulaw")
                                             : (fourCharCode("ms\0\0") | tag);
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
    try {
        std::optional<ChunkWalker> walker =
            ChunkWalker::open(fileSize, [this](std::uint64_t offset, std::span<std::uint8_t> into) {
                std::size_t delivered = 0;
                if (file_.readAt(offset, into.data(), into.size(), delivered) != 0) {
                    throw ReadFailure{};
                }
                return delivered;
            });
        if (!walker) {
            return unsupportedFileType;
        }
        return takeChunks(*walker);
    } catch (const ReadFailure&) {
        return ioError;
    }
}

// The service is lenient where the chunk walk of inspection is strict: a chunk that cannot be read
// is passed over, and one running past the end of the file ends the list.
Status SourceFile::takeChunks(ChunkWalker& walker) {
    bool formatSeen = false;  // the first 'fmt ' chunk is the format, as for the chunk walk
    std::optional<StreamDescription> format;
    std::optional<std::vector<std::uint8_t>> chan;
    bool haveData = false;
    std::vector<std::uint8_t> payload;
    while (const std::optional<WaveChunk> chunk = walker.next()) {
        if (chunk->is("data")) {
            if (!haveData) {
                haveData = true;
                dataOffset_ = chunk->payloadOffset();
                dataSize_ = chunk->size;
            }
            continue;
        }
        const bool fmt = chunk->is("fmt ") && !formatSeen;
        const bool firstChan = chunk->is("chan") && !chan;
        if (!fmt && !firstChan) {
            continue;
        }
        formatSeen = formatSeen || fmt;
        if (!chunk->withinFile || chunk->size > WaveMetadata::maxReadChunkSize ||
            walker.readPayload(*chunk, payload) < payload.size()) {
            continue;
        }
        if (fmt) {
            format = describe(payload, walker.bigEndian());
        } else {
            chan = payload;
        }
    }

    if (!format || !haveData) {
        return invalidFile;
    }
    format_ = *format;
    if (chan) {
        layout_ = decodeChanChunk(*chan, walker.bigEndian(), format_.channelsPerFrame);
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
