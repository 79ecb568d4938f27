// SPDX-License-Identifier: MIT
#include "ExportPCM.hpp"

#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "ByteCountFormatter.hpp"
#include "ChannelBlockWriter.hpp"
#include "FileSystem.hpp"
#include "OutputStatus.hpp"
#include "audiofile/MonoWaveWriter.hpp"
#include "falbrin/core/AudioFileService.hpp"
#include "falbrin/core/OpenAudioFile.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/WaveMetadata.hpp"

namespace falbrin::detail {

namespace {

constexpr std::int64_t blockFrames = 65536;
constexpr std::int64_t headerAllowance = 4096;
constexpr std::int64_t largestOutput = 4294967294;  // 2^32 − 2: the RIFF size field must still hold it
constexpr std::int64_t freeSpaceMargin = 1048576;
constexpr double progressStep = 0.005;
constexpr std::size_t bufferSlack = 8;  // see extractChannel

// Copies one channel of `frames` interleaved frames (`Channels` samples of N bytes each) into a
// packed buffer, optionally reversing the bytes of every sample (big-endian source, little-endian
// output). The frame's shape is fixed at compile time so the inner copy becomes a register move at a
// constant stride. A 3-byte sample is moved as 4 bytes whose last byte the next sample overwrites,
// which is why both buffers carry a few bytes of slack past their end.
template <std::size_t Channels, std::size_t N, bool Swap>
void extractChannel(const std::uint8_t* source, std::size_t frames, std::uint8_t* out) noexcept {
    constexpr std::size_t stride = Channels * N;
    constexpr std::size_t move = N == 3 ? 4 : N;
    for (std::size_t m = 0; m < frames; ++m, source += stride, out += N) {
        if constexpr (Swap) {
            for (std::size_t j = 0; j < N; ++j) {
                out[j] = source[N - 1 - j];
            }
        } else {
            std::memcpy(out, source, move);
        }
    }
}

using Extractor = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*) noexcept;

template <std::size_t Channels>
Extractor extractorFor(int bytesPerSample, bool swap) {
    switch (bytesPerSample) {
    case 2:
        return swap ? &extractChannel<Channels, 2, true> : &extractChannel<Channels, 2, false>;
    case 3:
        return swap ? &extractChannel<Channels, 3, true> : &extractChannel<Channels, 3, false>;
    case 4:
        return swap ? &extractChannel<Channels, 4, true> : &extractChannel<Channels, 4, false>;
    case 8:
        return swap ? &extractChannel<Channels, 8, true> : &extractChannel<Channels, 8, false>;
    default:
        return nullptr;
    }
}

// None for a frame the export does not split: a mono source has nothing to split.
Extractor extractorFor(std::size_t channels, int bytesPerSample, bool swap) {
    switch (channels) {
    case 2:
        return extractorFor<2>(bytesPerSample, swap);
    case 6:
        return extractorFor<6>(bytesPerSample, swap);
    case 8:
        return extractorFor<8>(bytesPerSample, swap);
    default:
        return nullptr;
    }
}

// Output i carries layout.channels()[i], taken from the first slot of `order` that holds it.
std::vector<std::size_t> slotsFor(Layout layout, const ChannelOrder& order) {
    std::vector<std::size_t> slots;
    for (const Channel channel : layout.channels()) {
        const auto found = std::find(order.begin(), order.end(), channel);
        if (found == order.end()) {
            throw SplitError::message(Message::noOrder, {channelsWord(layout)});
        }
        slots.push_back(static_cast<std::size_t>(found - order.begin()));
    }
    return slots;
}

}  // namespace

void exportPCM(const AudioDescriptor& descriptor, const ChannelOrder& order,
               const std::vector<std::filesystem::path>& paths, const ExportCancellation& cancellation,
               const std::function<void(double)>& progress, const OutputPlace& place) {
    const Layout layout = descriptor.layout;
    const std::size_t outputCount = layout.channels().size();
    if (paths.size() != outputCount) {
        throw SplitError::message(Message::cannotCreateOutput);
    }
    const std::vector<std::size_t> slots = slotsFor(layout, order);
    const auto channelCount = static_cast<std::int64_t>(outputCount);

    OpenAudioFile source = OpenAudioFile::open(descriptor.url);
    const audiofile::StreamDescription format = source.dataFormat();
    const WaveMetadata metadata = WaveMetadata::read(descriptor.url);
    const std::vector<std::uint8_t> noBroadcast;
    const std::vector<std::uint8_t>& broadcast = metadata.broadcast ? *metadata.broadcast : noBroadcast;

    const auto broadcastBytes = static_cast<std::int64_t>(broadcast.size());
    if (descriptor.audioBytes / channelCount + broadcastBytes + headerAllowance > largestOutput) {
        throw SplitError::message(Message::outputTooLong);
    }

    const std::filesystem::path destination =
        place.destination.empty() ? paths.front().parent_path() : place.destination;
    // Each output carries its own copy of the 'bext' body (padded to an even size).
    const std::int64_t needed = descriptor.audioBytes + channelCount * (broadcastBytes + (broadcastBytes & 1));
    const std::int64_t claimedElsewhere = place.claimSpace ? place.claimSpace(needed) : 0;
    std::optional<std::int64_t> capacity;
    try {
        capacity = fileops::availableCapacity(paths.front().parent_path());
    } catch (const std::filesystem::filesystem_error& error) {
        throw platformError(error.code().value(), destination, FileRole::destination);
    }
    if (capacity && *capacity - claimedElsewhere < needed + freeSpaceMargin) {
        throw SplitError::message(Message::noSpace, {formatByteCount(needed), destination.string()});
    }

    const auto bytesPerSample = static_cast<std::size_t>(descriptor.bytesPerSample);
    const std::size_t frameBytes = format.bytesPerFrame;
    const bool bigEndian = (format.formatFlags & audiofile::formatFlagIsBigEndian) != 0;
    const Extractor extract = extractorFor(outputCount, descriptor.bytesPerSample, bigEndian);
    // The slots must lie inside the file's frames; a file whose frame no longer holds the layout's
    // samples of the inspected size has been replaced since inspection.
    if (extract == nullptr || frameBytes != outputCount * bytesPerSample) {
        throw SplitError::message(Message::formatChanged);
    }

    audiofile::StreamDescription mono = format;
    mono.formatFlags &= ~audiofile::formatFlagIsBigEndian;
    mono.bytesPerPacket = static_cast<std::uint32_t>(bytesPerSample);
    mono.bytesPerFrame = static_cast<std::uint32_t>(bytesPerSample);
    mono.channelsPerFrame = 1;

    std::vector<OpenAudioFile> outputs;
    outputs.reserve(outputCount);
    for (const std::filesystem::path& path : paths) {
        audiofile::FileHandle handle;
        checkOutput(audiofile::createWave(path, mono, handle), AudioAction::createWave, destination);
        if (!handle) {
            throw SplitError::message(Message::cannotCreateOutput);
        }
        outputs.emplace_back(std::move(handle));
    }

    if (!broadcast.empty()) {
        for (OpenAudioFile& output : outputs) {
            check(audiofile::setUserData(output.id(), fourCC("bext"), 0, static_cast<std::uint32_t>(broadcast.size()),
                                         broadcast.data()),
                  AudioAction::keepBroadcastTimestamp);
        }
    }

    // The buffers of the whole export, the source block's and one per channel, allocated once.
    const std::size_t blockBytes = frameBytes * blockFrames;
    std::vector<std::uint8_t> block(blockBytes + bufferSlack);
    std::vector<std::vector<std::uint8_t>> channelBlocks(outputCount);
    for (auto& channelBlock : channelBlocks) {
        channelBlock.resize(bytesPerSample * blockFrames + bufferSlack);
    }

    const std::int64_t audioBytes = descriptor.audioBytes;
    std::int64_t offset = 0;
    double lastReported = -1.0;
    const auto reportDoneUpTo = [&](std::int64_t end) {
        const double done = static_cast<double>(end) / static_cast<double>(audioBytes);
        if (done - lastReported >= progressStep) {
            progress(done);
            lastReported = done;
        }
    };
    {
        // Block k is written on the writer's thread while this one reads block k + 1 and extracts its
        // channels: channel i of block k + 1 goes into its buffer once channel i of block k is written.
        std::vector<audiofile::File*> files;
        std::vector<const std::uint8_t*> buffers;
        for (std::size_t i = 0; i < outputCount; ++i) {
            files.push_back(&outputs[i].id());
            buffers.push_back(channelBlocks[i].data());
        }
        ChannelBlockWriter writer(layout, files, buffers, destination);

        while (offset < audioBytes) {
            std::size_t got = 0;
            try {
                if (cancellation.isCancelled()) {
                    throw SplitError::cancelled();
                }

                auto request = static_cast<std::uint32_t>(
                    std::min<std::int64_t>(audioBytes - offset, static_cast<std::int64_t>(blockBytes)));
                const audiofile::Status status = audiofile::readBytes(source.id(), offset, request, block.data());
                if (status != audiofile::noErr && status != audiofile::endOfFile) {
                    check(status, AudioAction::readAudio);
                }
                got = request;
                if (got == 0 || got % frameBytes != 0) {
                    throw SplitError::message(Message::incompleteRead);
                }
            } catch (...) {
                // The previous block's writes come first, as they did before this block began; if one
                // of them fails, that failure is the export's error.
                writer.drain();
                throw;
            }

            const std::size_t frames = got / frameBytes;
            const auto channelBytes = static_cast<std::uint32_t>(frames * bytesPerSample);
            for (std::size_t i = 0; i < outputCount; ++i) {
                writer.acquire(i);
                extract(block.data() + slots[i] * bytesPerSample, frames, channelBlocks[i].data());
                writer.submit(i, offset / channelCount, channelBytes);
            }
            // Taking back the last buffer showed the previous block completely written.
            if (offset > 0) {
                reportDoneUpTo(offset);
            }
            offset += static_cast<std::int64_t>(got);
        }
        writer.drain();
        if (offset > 0) {
            reportDoneUpTo(offset);
        }
    }  // the writer is stopped and joined before the outputs are closed

    for (OpenAudioFile& output : outputs) {
        checkOutput(output.close(), AudioAction::finishWave, destination);
    }
}

}  // namespace falbrin::detail
