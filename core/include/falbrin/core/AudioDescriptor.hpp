// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "falbrin/core/Channel.hpp"
#include "falbrin/core/Layout.hpp"
#include "falbrin/core/SourceAttributes.hpp"

namespace falbrin {

/// The immutable record of an inspected source; produced only by AudioSplitter::inspect.
struct AudioDescriptor {
    std::filesystem::path url;
    Layout layout = Layout::fivePointOne;  // from the channel count
    double sampleRate = 0;                 // frames per second
    int bitsPerChannel = 0;                // 16, 24, 32 or 64
    int bytesPerSample = 0;                // bytes of one sample of one channel: 2, 3, 4 or 8
    bool isFloat = false;
    std::int64_t frames = 0;      // audioBytes / (channelCount() * bytesPerSample)
    std::int64_t audioBytes = 0;  // > 0
    std::optional<ChannelOrder> detectedOrder;
    std::string detectionMessage;
    bool metadataConflict = false;
    bool hasBroadcastMetadata = false;
    std::optional<std::int64_t> sourceFileSize;
    std::optional<FileTime> sourceModificationDate;

    /// Channels per frame.
    [[nodiscard]] int channelCount() const noexcept { return layout.channelCount(); }
    /// frames / sampleRate, in seconds.
    [[nodiscard]] double duration() const noexcept;
    /// "16-bit PCM", "24-bit PCM", "32-bit PCM", "32-bit Float" or "64-bit Float".
    [[nodiscard]] std::string formatLabel() const;

    /// Receives whole interleaved frames exactly as stored in the file (file byte order, the file's
    /// slot order); the pointer is valid only during the call. May throw.
    using BlockHandler = std::function<void(const std::uint8_t* frames, int frameCount, bool bigEndian)>;

    /// Streams the sample data front to back in blocks of at most 16384 frames, checking before and
    /// after that the file is still the one inspected. Throws SplitError or the platform's error.
    void readPCMBlocks(const BlockHandler& handler) const;
};

}  // namespace falbrin
