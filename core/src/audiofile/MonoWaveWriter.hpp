// SPDX-License-Identifier: MIT
#pragma once

// The output side of the audio-file service: a new mono, little-endian RIFF/WAVE file.
//
// Layout on disk once closed:
//   "RIFF" size "WAVE"
//   "fmt "  16 bytes, tag 1 (integer PCM)   |  18 bytes, tag 3 (IEEE float), extension size 0
//   "fact"  4 bytes, the frame count         (float only, as the format requires for non-PCM tags)
//   user chunks such as "bext", in the order they were set, each padded to an even size
//   "data"  the samples, padded to an even size
// The header is written when the file is closed; until then only sample bytes are on disk. Closing
// does not flush to stable storage (an abandoned output should not cost a flush); whoever publishes
// the file flushes it. Plain
// format tags (not WAVE_FORMAT_EXTENSIBLE) keep the files readable as Broadcast WAVE, whose readers
// expect tag 1, and a single channel needs no speaker mask.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "FileSystem.hpp"
#include "audiofile/File.hpp"
#include "audiofile/WriteBehind.hpp"

namespace falbrin::audiofile {

// Classic file-manager statuses for the operating-system failures that have one.
inline constexpr Status diskFull = -34;        // no room left on the volume
inline constexpr Status ioError = -36;         // the device failed
inline constexpr Status volumeReadOnly = -44;  // the volume is mounted read-only (EROFS)
inline constexpr Status duplicateFile = -48;   // the name is taken
inline constexpr Status outOfMemory = -108;
inline constexpr Status fileTooLarge = -1309;   // past the largest file the process may write (EFBIG)
inline constexpr Status quotaExceeded = -1426;  // the user's disk quota is used up (EDQUOT)

/// The service status for an errno value of a failed file operation.
[[nodiscard]] Status statusFromErrno(int error) noexcept;

class MonoWaveWriter final : public File {
public:
    /// Creates the file exclusively (never over an existing one) and takes over its descriptor.
    [[nodiscard]] static Status create(const std::filesystem::path& path, const StreamDescription& format,
                                       FileHandle& out) noexcept;

    [[nodiscard]] Status dataFormat(StreamDescription& out) const noexcept override;
    [[nodiscard]] Status audioDataByteCount(std::int64_t& out) const noexcept override;
    [[nodiscard]] Status userData(std::uint32_t chunkID, std::uint32_t index, std::uint32_t size,
                                  const void* data) noexcept override;
    [[nodiscard]] Status write(std::int64_t startByte, std::uint32_t& byteCount, const void* data) noexcept override;
    [[nodiscard]] Status finish() noexcept override;

    MonoWaveWriter(fileops::UniqueFd file, const StreamDescription& format) noexcept;

private:
    struct Chunk {
        std::uint32_t id;
        std::vector<std::uint8_t> body;
    };

    [[nodiscard]] std::uint64_t headerSize() const noexcept;
    [[nodiscard]] std::vector<std::uint8_t> header() const;
    void startWriteback(std::uint64_t end) noexcept;

    fileops::UniqueFd file_;
    StreamDescription format_;
    std::vector<Chunk> chunks_;
    std::uint64_t dataBytes_ = 0;           // end of the furthest sample byte written
    std::uint64_t dataOffset_ = 0;          // file offset of the first sample byte, fixed by the first write
    std::uint64_t writebackFrom_ = 0;       // file offset from which written bytes have not been sent to disk
    std::unique_ptr<WriteBehind> flusher_;  // none where the system cannot start a write-back early
    bool layoutFixed_ = false;              // no chunk can be added once samples are on disk
};

}  // namespace falbrin::audiofile
