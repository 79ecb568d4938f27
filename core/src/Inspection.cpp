// SPDX-License-Identifier: MIT
#include "Inspection.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "audiofile/ChannelLayout.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/IXMLTracks.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/WaveMetadata.hpp"

namespace falbrin {

namespace inspection {

namespace {

constexpr std::uint32_t minLayoutSize = audiofile::layoutHeaderSize;
constexpr std::uint32_t maxLayoutSize = 8192;

bool inBounds(std::uint32_t size) { return size >= minLayoutSize && size <= maxLayoutSize; }

// The labels of a layout record that holds exactly `count` descriptions, all within the record.
std::optional<std::vector<std::uint32_t>> labelsOf(std::span<const std::uint8_t> record, std::size_t count) {
    if (record.size() < audiofile::layoutLabelOffset(count)) {
        return std::nullopt;
    }
    if (audiofile::layoutWord(record, audiofile::layoutField::descriptionCount) != count) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> labels;
    for (std::size_t i = 0; i < count; ++i) {
        labels.push_back(audiofile::layoutWord(record, audiofile::layoutLabelOffset(i)));
    }
    return labels;
}

}  // namespace

std::optional<ChannelOrder> channelOrder(const OpenAudioFile& file, Layout layout) noexcept {
    try {
        std::uint32_t size = 0;
        if (audiofile::getChannelLayoutSize(file.id(), size) != audiofile::noErr || !inBounds(size)) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> record(size);
        if (audiofile::getChannelLayout(file.id(), size, record.data()) != audiofile::noErr) {
            return std::nullopt;
        }

        const std::uint32_t tag = audiofile::layoutWord(record, audiofile::layoutField::tag);
        std::vector<std::uint8_t> expanded;
        std::span<const std::uint8_t> described = record;
        if (tag != audiofile::layoutTagUseDescriptions) {
            const bool bitmap = tag == audiofile::layoutTagUseBitmap;
            const auto query = bitmap ? audiofile::LayoutQuery::forBitmap : audiofile::LayoutQuery::forTag;
            const std::uint32_t specifier =
                bitmap ? audiofile::layoutWord(record, audiofile::layoutField::bitmap) : tag;
            std::uint32_t expandedSize = 0;
            if (audiofile::getExpandedLayoutSize(query, specifier, expandedSize) != audiofile::noErr ||
                !inBounds(expandedSize)) {
                return std::nullopt;
            }
            expanded.resize(expandedSize);
            if (audiofile::getExpandedLayout(query, specifier, expandedSize, expanded.data()) != audiofile::noErr) {
                return std::nullopt;
            }
            described = expanded;
        }

        const std::optional<std::vector<std::uint32_t>> labels =
            labelsOf(described, static_cast<std::size_t>(layout.channelCount()));
        if (!labels) {
            return std::nullopt;
        }
        return layout.labelOrder(*labels);
    } catch (...) {
        return std::nullopt;  // allocation failure: no witness
    }
}

}  // namespace inspection

AudioDescriptor AudioSplitter::inspect(const std::filesystem::path& url) {
    const SourceAttributes attributes = sourceAttributes(url);
    const WaveMetadata metadata = WaveMetadata::read(url);
    OpenAudioFile file = OpenAudioFile::open(url);

    const audiofile::StreamDescription format = file.dataFormat();
    const std::optional<Layout> layout = Layout::forChannelCount(format.channelsPerFrame);
    if (!layout) {
        throw SplitError::message(Message::unsupportedChannelCount, {std::to_string(format.channelsPerFrame)});
    }
    const auto channels = static_cast<std::uint32_t>(layout->channelCount());

    const bool interleavedPCM = format.formatID == audiofile::formatLinearPCM &&
                                (format.formatFlags & audiofile::formatFlagIsNonInterleaved) == 0 &&
                                format.framesPerPacket == 1 && format.bytesPerFrame != 0 &&
                                format.bytesPerFrame % channels == 0 && format.sampleRate > 0 &&
                                std::isfinite(format.sampleRate);
    if (!interleavedPCM) {
        throw SplitError::message(Message::compressed);
    }

    const std::uint32_t bytesPerSample = format.bytesPerFrame / channels;
    const bool isFloat = (format.formatFlags & audiofile::formatFlagIsFloat) != 0;
    const bool sizeAccepted =
        isFloat ? (bytesPerSample == 4 || bytesPerSample == 8) : (bytesPerSample >= 2 && bytesPerSample <= 4);
    if (format.bitsPerChannel != 8 * bytesPerSample || !sizeAccepted) {
        throw SplitError::message(Message::unsupportedSampleFormat);
    }

    const std::int64_t count = file.byteCount();
    if (count <= 0 || count % format.bytesPerFrame != 0) {
        throw SplitError::message(Message::emptyAudio);
    }

    struct Witness {
        std::optional<ChannelOrder> order;
        Message message;
    };
    // A mono or stereo file's order is known without markings, as every reader takes it; a marking
    // that says otherwise is a conflict.
    const std::vector<Witness> witnesses{
        {metadata.maskOrder(*layout), Message::detectedByMask},
        {IXMLTracks::read(metadata.ixml, *layout), Message::detectedByIXML},
        {metadata.hasChannelChunk ? inspection::channelOrder(file, *layout) : std::nullopt, Message::detectedByLayout},
        {layout->unmarkedOrder(), Message::detectedUnmarked},
    };
    std::vector<const Witness*> decided;
    for (const Witness& witness : witnesses) {
        if (witness.order) {
            decided.push_back(&witness);
        }
    }

    AudioDescriptor descriptor;
    descriptor.url = url;
    descriptor.layout = *layout;
    descriptor.sampleRate = format.sampleRate;
    descriptor.bitsPerChannel = static_cast<int>(8 * bytesPerSample);
    descriptor.bytesPerSample = static_cast<int>(bytesPerSample);
    descriptor.isFloat = isFloat;
    descriptor.audioBytes = count;
    descriptor.frames = count / format.bytesPerFrame;
    bool conflict = false;
    for (const Witness* witness : decided) {
        if (*witness->order != *decided.front()->order) {
            conflict = true;
        }
    }
    if (conflict) {
        descriptor.metadataConflict = true;
        // Where the layout has one order there is nothing for the user to confirm: say which is used.
        descriptor.detectionMessage = layout->offersOrderChoice()
                                          ? std::string(messageText(Message::conflictingLabels))
                                          : formatMessage(Message::conflictingLabelsOneOrder, {layoutName(*layout)});
    } else if (!decided.empty()) {
        descriptor.detectedOrder = decided.front()->order;
        descriptor.detectionMessage = formatMessage(decided.front()->message, {layoutName(*layout)});
    } else {
        descriptor.detectionMessage = messageText(Message::noLabels);
    }
    descriptor.hasBroadcastMetadata = metadata.broadcast.has_value();
    descriptor.sourceFileSize = attributes.size;
    descriptor.sourceModificationDate = attributes.modified;
    (void)file.close();
    return descriptor;
}

}  // namespace falbrin
