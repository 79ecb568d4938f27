// SPDX-License-Identifier: MIT
#pragma once

// The inside of the audio-file service: one polymorphic file object per open handle. A source
// opened for reading and an output being written are different implementations; each answers
// only the calls that make sense for it.

#include "falbrin/core/AudioFileService.hpp"

namespace falbrin::audiofile {

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    virtual ~File() = default;

    [[nodiscard]] virtual Status dataFormat(StreamDescription& out) const noexcept = 0;
    [[nodiscard]] virtual Status audioDataByteCount(std::int64_t& out) const noexcept = 0;
    [[nodiscard]] virtual Status channelLayoutSize(std::uint32_t& size) const noexcept;
    [[nodiscard]] virtual Status channelLayout(std::uint32_t size, void* buffer) const noexcept;
    [[nodiscard]] virtual Status read(std::int64_t startByte, std::uint32_t& byteCount, void* buffer) const noexcept;
    [[nodiscard]] virtual Status userData(std::uint32_t chunkID, std::uint32_t index, std::uint32_t size,
                                          const void* data) noexcept;
    [[nodiscard]] virtual Status write(std::int64_t startByte, std::uint32_t& byteCount, const void* data) noexcept;

    /// Completes the file (an output writes its header here) and releases the OS handle.
    /// Called exactly once, by close() or by FileCloser.
    [[nodiscard]] virtual Status finish() noexcept = 0;
};

}  // namespace falbrin::audiofile
