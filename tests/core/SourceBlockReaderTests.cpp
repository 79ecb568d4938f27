// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ExportTestSupport.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin {
namespace {

using test::Container;
using test::SampleCoding;
using test::TemporaryDirectory;

void touchLater(const std::filesystem::path& path) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const std::array<timespec, 2> times{info.st_atim, timespec{info.st_mtim.tv_sec + 1, info.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0);
}

struct Block {
    std::vector<std::uint8_t> bytes;
    int frames;
    bool bigEndian;
};

test::Told failureOf(const AudioDescriptor& descriptor, const AudioDescriptor::BlockHandler& handler) {
    return test::toldBy([&] { descriptor.readPCMBlocks(handler); });
}

/// A 16-bit 48 kHz descriptor of `path` as it is on disk now, for files inspection would refuse.
AudioDescriptor handMadeDescriptor(const std::filesystem::path& path, std::int64_t audioBytes) {
    const SourceAttributes attributes = sourceAttributes(path);
    AudioDescriptor descriptor;
    descriptor.url = path;
    descriptor.bytesPerSample = 2;
    descriptor.bitsPerChannel = 16;
    descriptor.sampleRate = 48000;
    descriptor.audioBytes = audioBytes;
    descriptor.sourceFileSize = attributes.size;
    descriptor.sourceModificationDate = attributes.modified;
    return descriptor;
}

class BlockReader : public ::testing::Test {
protected:
    std::filesystem::path source(std::uint32_t frames, Container container = Container::riff, int bits = 16,
                                 int channels = 6) {
        auto builder = channels == 6 ? test::fiveOne(container, bits, SampleCoding::pcm)
                                     : test::master(channels, container, bits, SampleCoding::pcm);
        builder.audio(frames);
        const auto path = folder / "source.wav";
        builder.writeTo(path);
        return path;
    }

    AudioDescriptor::BlockHandler recordInto(std::vector<Block>& blocks, int frameBytes) {
        return [&blocks, frameBytes](const std::uint8_t* data, int frames, bool bigEndian) {
            blocks.push_back(Block{std::vector<std::uint8_t>(data, data + frames * frameBytes), frames, bigEndian});
        };
    }

    TemporaryDirectory folder;
};

TEST_F(BlockReader, DeliversWholeBlocksOfAtMost16384FramesInFileOrder) {
    struct Case {
        int channels;  // frames of the source's layout
        std::uint32_t frames;
        std::vector<int> blocks;
    };
    for (const Case& c : {Case{6, 1, {1}}, Case{6, 16384, {16384}}, Case{6, 16385, {16384, 1}},
                          Case{6, 40000, {16384, 16384, 7232}}, Case{1, 16385, {16384, 1}}, Case{2, 16384, {16384}},
                          Case{2, 40000, {16384, 16384, 7232}}, Case{8, 1, {1}}, Case{8, 16385, {16384, 1}}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.frames) + " frames");
        const AudioDescriptor descriptor = AudioSplitter::inspect(source(c.frames, Container::riff, 16, c.channels));
        ASSERT_EQ(descriptor.channelCount(), c.channels);
        const int frameBytes = 2 * c.channels;
        std::vector<Block> blocks;
        descriptor.readPCMBlocks(recordInto(blocks, frameBytes));
        std::vector<int> sizes;
        std::vector<std::uint8_t> all;
        for (const Block& block : blocks) {
            sizes.push_back(block.frames);
            EXPECT_FALSE(block.bigEndian);
            all.insert(all.end(), block.bytes.begin(), block.bytes.end());
        }
        EXPECT_EQ(sizes, c.blocks);
        ASSERT_EQ(all.size(), std::size_t{c.frames} * static_cast<std::size_t>(frameBytes));
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] != static_cast<std::uint8_t>(i)) {
                ADD_FAILURE() << "byte " << i << " differs";
                break;
            }
        }
        std::filesystem::remove(folder / "source.wav");
    }
}

TEST_F(BlockReader, BigEndianSourcesArriveUnswappedWithTheFlagSet) {
    const AudioDescriptor descriptor = AudioSplitter::inspect(source(3, Container::rifx, 24));
    std::vector<Block> blocks;
    descriptor.readPCMBlocks(recordInto(blocks, 18));
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_TRUE(blocks[0].bigEndian);
    for (std::size_t i = 0; i < blocks[0].bytes.size(); ++i) {
        EXPECT_EQ(blocks[0].bytes[i], i);
    }
}

TEST_F(BlockReader, SourceTouchedAfterInspectionFailsBeforeTheFirstBlock) {
    const auto path = source(100);
    const AudioDescriptor descriptor = AudioSplitter::inspect(path);
    touchLater(path);
    int calls = 0;
    EXPECT_EQ(failureOf(descriptor, [&](const std::uint8_t*, int, bool) { ++calls; }),
              test::told(Message::analysisSourceChanged));
    EXPECT_EQ(calls, 0);
}

TEST_F(BlockReader, SourceChangedWhileReadingIsFoundAfterEveryBlockWasDelivered) {
    const auto path = source(40000);
    const AudioDescriptor descriptor = AudioSplitter::inspect(path);
    int calls = 0;
    EXPECT_EQ(failureOf(descriptor,
                        [&](const std::uint8_t*, int, bool) {
                            if (++calls == 1) {
                                touchLater(path);
                            }
                        }),
              test::told(Message::analysisSourceChanged));
    EXPECT_EQ(calls, 3);
}

TEST_F(BlockReader, SameSizeAndTimeButDifferentFormatOrLengthIsRefused) {
    const AudioDescriptor inspected = AudioSplitter::inspect(source(100));
    std::vector<AudioDescriptor> changed(5, inspected);
    changed[0].bytesPerSample = 3;
    changed[1].audioBytes -= 12;
    changed[2].audioBytes += 12;
    changed[3].layout = Layout::stereo;  // the file's frames no longer hold the layout's channels
    changed[4].layout = Layout::sevenPointOne;
    for (const AudioDescriptor& descriptor : changed) {
        int calls = 0;
        EXPECT_EQ(failureOf(descriptor, [&](const std::uint8_t*, int, bool) { ++calls; }),
                  test::told(Message::formatChanged));
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(BlockReader, EmptySampleDataCallsNoHandlerButStillChecksTheSource) {
    auto builder = test::fiveOne(Container::riff, 16);
    builder.data({});
    const auto path = folder / "empty.wav";
    builder.writeTo(path);
    const AudioDescriptor descriptor = handMadeDescriptor(path, 0);
    int calls = 0;
    descriptor.readPCMBlocks([&](const std::uint8_t*, int, bool) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST_F(BlockReader, ReadEndingOnAPartialFrameOrOnNothingFailsAfterTheWholeBlocks) {
    // Inspection refuses such files, so the descriptor is made by hand, matching the file on disk.
    struct Case {
        const char* what;
        std::uint32_t declaredBytes;  // the data chunk's size field
        std::uint32_t storedBytes;    // the sample bytes the file really holds
        std::vector<int> blocks;
    };
    const std::uint32_t block = 16384 * 12;
    for (const Case& c : {Case{"partial last frame", block + 6, block + 6, {16384}},
                          Case{"data cut short on disk", 2 * block, block + 12, {16384, 1}}}) {
        SCOPED_TRACE(c.what);
        auto builder = test::fiveOne(Container::riff, 16);
        test::Bytes payload(c.storedBytes);
        for (std::size_t i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<std::uint8_t>(i);
        }
        builder.chunkWithSize("data", c.declaredBytes, payload);
        const auto path = folder / "broken.wav";
        builder.writeTo(path);
        const AudioDescriptor descriptor = handMadeDescriptor(path, c.declaredBytes);
        std::vector<int> sizes;
        EXPECT_EQ(failureOf(descriptor, [&](const std::uint8_t*, int frames, bool) { sizes.push_back(frames); }),
                  test::told(Message::incompleteFrame));
        EXPECT_EQ(sizes, c.blocks);
        std::filesystem::remove(path);
    }
}

TEST_F(BlockReader, HandlerErrorEndsTheReadUnchangedWithoutTheFinalCheck) {
    const auto path = source(5 * 16384);
    const AudioDescriptor descriptor = AudioSplitter::inspect(path);
    int calls = 0;
    try {
        descriptor.readPCMBlocks([&](const std::uint8_t*, int, bool) {
            if (++calls == 3) {
                touchLater(path);  // would fail the final check, which must not run
                throw std::runtime_error("handler stopped");
            }
        });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "handler stopped");
    }
    EXPECT_EQ(calls, 3);
}

TEST_F(BlockReader, MissingSourceFailsWithThePlatformError) {
    const AudioDescriptor descriptor = AudioSplitter::inspect(source(10));
    std::filesystem::remove(folder / "source.wav");
    EXPECT_THROW(descriptor.readPCMBlocks([](const std::uint8_t*, int, bool) {}), std::system_error);
}

}  // namespace
}  // namespace falbrin
