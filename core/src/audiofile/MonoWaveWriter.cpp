// SPDX-License-Identifier: MIT
#include "audiofile/MonoWaveWriter.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <new>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "FormatChunk.hpp"

namespace falbrin::audiofile {

namespace {

constexpr std::uint32_t riffID = fourCharCode("RIFF");
constexpr std::uint32_t waveID = fourCharCode("WAVE");
constexpr std::uint32_t fmtID = fourCharCode("fmt ");
constexpr std::uint32_t factID = fourCharCode("fact");
constexpr std::uint32_t dataID = fourCharCode("data");

// The RIFF size field counts everything after itself and must fit in 32 bits.
constexpr std::uint64_t largestRiffSize = 0xFFFFFFFFULL;

bool isFloat(const StreamDescription& format) noexcept { return (format.formatFlags & formatFlagIsFloat) != 0; }

std::uint64_t padded(std::uint64_t size) noexcept { return size + (size & 1U); }

std::uint32_t fmtBodySize(const StreamDescription& format) noexcept { return isFloat(format) ? 18 : 16; }

bool isWritableFormat(const StreamDescription& format) noexcept {
    if (format.formatID != formatLinearPCM) {
        return false;
    }
    if ((format.formatFlags & formatFlagIsBigEndian) != 0) {
        return false;
    }
    if (format.channelsPerFrame != 1 || format.framesPerPacket != 1) {
        return false;
    }
    if (format.bytesPerFrame != format.bytesPerPacket) {
        return false;
    }
    if (format.bitsPerChannel != 8 * format.bytesPerFrame) {
        return false;
    }
    if (isFloat(format)) {
        if (format.bytesPerFrame != 4 && format.bytesPerFrame != 8) {
            return false;
        }
    } else if (format.bytesPerFrame < 2 || format.bytesPerFrame > 4) {
        return false;  // 8-bit WAVE is unsigned; we never produce it
    }
    // The header states the rate and the byte rate (rate × bytes a frame) in 32 bits each; a file
    // whose fields could not hold them would describe other audio than it holds.
    return std::isfinite(format.sampleRate) && format.sampleRate >= 1 &&
           format.sampleRate * format.bytesPerFrame <= static_cast<double>(std::numeric_limits<std::uint32_t>::max());
}

// Explicit little-endian assembly: the header never depends on the host's byte order.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFU));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFFU);
    put16(out, value >> 16);
}

void putID(std::vector<std::uint8_t>& out, std::uint32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>((id >> shift) & 0xFFU));
    }
}

// Writes all of `size` bytes at `offset` unless the device or the volume stops it; returns the
// bytes written and, when fewer were written, leaves errno set to what stopped it (0 when the system
// wrote nothing and said nothing).
std::size_t writeFully(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) noexcept {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return done;
        }
        if (n == 0) {
            errno = 0;
            return done;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Written bytes are handed to the disk in runs of this size while the export goes on, so that the
// flush on close has little left to wait for.
constexpr std::uint64_t writebackRun = 4U << 20;

}  // namespace

Status statusFromErrno(int error) noexcept {
    switch (error) {
    case 0:
        return noErr;
    case EEXIST:
        return duplicateFile;
    case ENOENT:
    case ENOTDIR:
        return fileNotFound;
    case EACCES:
    case EPERM:
        return permissionsError;
    case EROFS:
        return volumeReadOnly;
    case ENOSPC:
        return diskFull;
    case EDQUOT:
        return quotaExceeded;
    case EFBIG:
        return fileTooLarge;
    case EIO:
        return ioError;
    case ENOMEM:
        return outOfMemory;
    default:
        return unspecifiedError;
    }
}

MonoWaveWriter::MonoWaveWriter(fileops::UniqueFd file, const StreamDescription& format) noexcept
    : file_(std::move(file)), format_(format) {}

Status MonoWaveWriter::create(const std::filesystem::path& path, const StreamDescription& format,
                              FileHandle& out) noexcept {
    out.reset();
    if (!isWritableFormat(format)) {
        return unsupportedDataFormat;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return statusFromErrno(errno);
    }
    fileops::UniqueFd file(fd);
    try {
        auto writer = std::make_unique<MonoWaveWriter>(std::move(file), format);
        writer->flusher_ = WriteBehind::start(writer->file_.get());
        out = FileHandle(writer.release());
    } catch (const std::bad_alloc&) {
        (void)::unlink(path.c_str());
        return outOfMemory;
    }
    return noErr;
}

Status MonoWaveWriter::dataFormat(StreamDescription& out) const noexcept {
    out = format_;
    return noErr;
}

Status MonoWaveWriter::audioDataByteCount(std::int64_t& out) const noexcept {
    out = static_cast<std::int64_t>(dataBytes_);
    return noErr;
}

std::uint64_t MonoWaveWriter::headerSize() const noexcept {
    std::uint64_t size = 12 + 8 + fmtBodySize(format_);
    if (isFloat(format_)) {
        size += 8 + 4;
    }
    for (const Chunk& chunk : chunks_) {
        size += 8 + padded(chunk.body.size());
    }
    return size + 8;  // the data chunk's own header
}

Status MonoWaveWriter::userData(std::uint32_t chunkID, std::uint32_t index, std::uint32_t size,
                                const void* data) noexcept {
    if (!file_.valid()) {
        return fileNotOpen;
    }
    if (index != 0) {
        return invalidChunk;
    }
    if (chunkID == riffID || chunkID == fmtID || chunkID == factID || chunkID == dataID) {
        return invalidChunk;
    }
    if (size > 0 && data == nullptr) {
        return invalidChunk;
    }
    // Chunks stand before the samples; once samples are on disk there is no room left for one.
    if (layoutFixed_) {
        return notOptimized;
    }
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::vector<std::uint8_t> body(bytes, bytes + size);
        auto existing = std::find_if(chunks_.begin(), chunks_.end(), [&](const Chunk& c) { return c.id == chunkID; });
        const std::uint64_t others = headerSize() - (existing == chunks_.end() ? 0 : 8 + padded(existing->body.size()));
        if (others + 8 + padded(size) - 8 > largestRiffSize) {
            return doesNotAllow64BitDataSize;
        }
        if (existing != chunks_.end()) {
            existing->body = std::move(body);
        } else {
            chunks_.push_back(Chunk{chunkID, std::move(body)});
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    }
    return noErr;
}

Status MonoWaveWriter::write(std::int64_t startByte, std::uint32_t& byteCount, const void* data) noexcept {
    const std::uint32_t requested = byteCount;
    byteCount = 0;
    if (!file_.valid()) {
        return fileNotOpen;
    }
    if (startByte < 0) {
        return invalidPacketOffset;
    }
    if (requested > 0 && data == nullptr) {
        return unspecifiedError;
    }
    if (!layoutFixed_) {
        dataOffset_ = headerSize();
        layoutFixed_ = true;
    }
    const auto start = static_cast<std::uint64_t>(startByte);
    // The finished file must still fit the 32-bit RIFF size, pad byte included.
    if (dataOffset_ - 8 + padded(start + requested) > largestRiffSize) {
        return doesNotAllow64BitDataSize;
    }

    const std::size_t written =
        writeFully(file_.get(), static_cast<const std::uint8_t*>(data), requested, dataOffset_ + start);
    const int error = written < requested ? errno : 0;
    byteCount = static_cast<std::uint32_t>(written);
    dataBytes_ = std::max(dataBytes_, start + written);
    startWriteback(dataOffset_ + start + written);
    // The count says how much was written whatever the status; the status says what stopped it (a
    // full volume, a quota, the file-size limit), and is noErr only for a short write the system
    // gave no reason for.
    return written < requested ? statusFromErrno(error) : noErr;
}

void MonoWaveWriter::startWriteback(std::uint64_t end) noexcept {
    if (end < writebackFrom_ + writebackRun) {
        return;
    }
    writebackFrom_ = end;
    if (flusher_) {
        flusher_->post(end);
    }
}

std::vector<std::uint8_t> MonoWaveWriter::header() const {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(headerSize()));
    const std::uint64_t riffSize = headerSize() - 8 + padded(dataBytes_);
    putID(out, riffID);
    put32(out, static_cast<std::uint32_t>(riffSize));
    putID(out, waveID);

    const auto sampleRate = static_cast<std::uint32_t>(std::lround(format_.sampleRate));
    const std::uint32_t blockAlign = format_.bytesPerFrame;
    putID(out, fmtID);
    put32(out, fmtBodySize(format_));
    put16(out, isFloat(format_) ? formatTagFloat : formatTagPCM);
    put16(out, 1);  // channels
    put32(out, sampleRate);
    put32(out, sampleRate * blockAlign);  // fits: the format was checked on creation
    put16(out, blockAlign);
    put16(out, format_.bitsPerChannel);
    if (isFloat(format_)) {
        put16(out, 0);  // no format extension
        putID(out, factID);
        put32(out, 4);
        put32(out, static_cast<std::uint32_t>(dataBytes_ / blockAlign));
    }
    for (const Chunk& chunk : chunks_) {
        putID(out, chunk.id);
        put32(out, static_cast<std::uint32_t>(chunk.body.size()));
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
        if ((chunk.body.size() & 1U) != 0) {
            out.push_back(0);
        }
    }
    putID(out, dataID);
    put32(out, static_cast<std::uint32_t>(dataBytes_));
    return out;
}

Status MonoWaveWriter::finish() noexcept {
    if (!file_.valid()) {
        return fileNotOpen;
    }
    flusher_.reset();
    if (!layoutFixed_) {
        dataOffset_ = headerSize();
        layoutFixed_ = true;
    }
    Status status = noErr;
    try {
        const std::vector<std::uint8_t> bytes = header();
        if (writeFully(file_.get(), bytes.data(), bytes.size(), 0) != bytes.size()) {
            status = statusFromErrno(errno);
        }
    } catch (const std::bad_alloc&) {
        status = outOfMemory;
    }
    if (status == noErr && (dataBytes_ & 1U) != 0) {
        const std::uint8_t pad = 0;
        if (writeFully(file_.get(), &pad, 1, dataOffset_ + dataBytes_) != 1) {
            status = statusFromErrno(errno);
        }
    }
    const int closeError = file_.close();
    if (status == noErr && closeError != 0) {
        status = statusFromErrno(closeError);
    }
    return status;
}

Status createWave(const std::filesystem::path& path, const StreamDescription& format, FileHandle& out) noexcept {
    return MonoWaveWriter::create(path, format, out);
}

}  // namespace falbrin::audiofile
