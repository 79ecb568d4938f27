// SPDX-License-Identifier: MIT
#pragma once

// A source opened for reading: RIFF, RF64, BW64 or RIFX with form WAVE. Opening walks the chunk
// list once for the format, the data chunk (its size through ds64 when the field reads 0xFFFFFFFF)
// and a 'chan' layout; afterwards only sample bytes are read, positionally.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "ChunkWalker.hpp"
#include "InputFile.hpp"
#include "audiofile/ChannelLayout.hpp"
#include "audiofile/File.hpp"

namespace falbrin::audiofile {

class SourceFile final : public File {
public:
    SourceFile() = default;
    [[nodiscard]] static Status open(const std::filesystem::path& path, FileHandle& out) noexcept;

    [[nodiscard]] Status dataFormat(StreamDescription& out) const noexcept override;
    [[nodiscard]] Status audioDataByteCount(std::int64_t& out) const noexcept override;
    [[nodiscard]] Status channelLayoutSize(std::uint32_t& size) const noexcept override;
    [[nodiscard]] Status channelLayout(std::uint32_t size, void* buffer) const noexcept override;
    [[nodiscard]] Status read(std::int64_t startByte, std::uint32_t& byteCount, void* buffer) const noexcept override;
    [[nodiscard]] Status finish() noexcept override;

private:
    [[nodiscard]] Status parse();
    [[nodiscard]] Status takeChunks(ChunkWalker& walker);

    InputFile file_;
    StreamDescription format_{};
    std::uint64_t dataOffset_ = 0;  // first sample byte
    std::uint64_t dataSize_ = 0;    // declared bytes of sample data
    std::optional<ChannelLayout> layout_;
};

}  // namespace falbrin::audiofile
