// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "falbrin/core/AudioDescriptor.hpp"
#include "falbrin/core/AudioFileService.hpp"
#include "falbrin/core/OpenAudioFile.hpp"
#include "falbrin/core/SourceAttributes.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin {

namespace {

constexpr std::int64_t blockFrames = 16384;

}  // namespace

void AudioDescriptor::readPCMBlocks(const BlockHandler& handler) const {
    // Size and modification time against those recorded at inspection; the cheap first line of
    // defence against a file replaced or rewritten since.
    const auto verifySource = [this] {
        const SourceAttributes now = sourceAttributes(url);
        if (now.size != sourceFileSize || now.modified != sourceModificationDate) {
            throw SplitError::message(Message::analysisSourceChanged);
        }
    };

    verifySource();
    OpenAudioFile file = OpenAudioFile::open(url);
    const audiofile::StreamDescription format = file.dataFormat();

    const std::int64_t frameBytes = std::int64_t{bytesPerSample} * channelCount();
    // Same size and time do not prove the same content: the format and length must match too.
    if (frameBytes <= 0 || std::int64_t{format.bytesPerFrame} != frameBytes) {
        throw SplitError::message(Message::formatChanged);
    }
    const std::int64_t byteCount = file.byteCount();
    if (byteCount != audioBytes) {
        throw SplitError::message(Message::formatChanged);
    }

    const bool bigEndian = (format.formatFlags & audiofile::formatFlagIsBigEndian) != 0;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(frameBytes * blockFrames));

    if (byteCount <= 0) {
        verifySource();
        return;
    }

    std::int64_t offset = 0;
    while (offset < byteCount) {
        auto request = static_cast<std::uint32_t>(
            std::min<std::int64_t>(byteCount - offset, static_cast<std::int64_t>(buffer.size())));
        const audiofile::Status status = audiofile::readBytes(file.id(), offset, request, buffer.data());
        if (status != audiofile::noErr && status != audiofile::endOfFile) {
            check(status, AudioAction::readAnalysisAudio);
        }
        const std::int64_t got = request;
        if (got == 0 || got % frameBytes != 0) {
            throw SplitError::message(Message::incompleteFrame);
        }
        handler(buffer.data(), static_cast<int>(got / frameBytes), bigEndian);
        offset += got;
    }
    verifySource();
}

}  // namespace falbrin
