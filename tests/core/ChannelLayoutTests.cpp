// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Inspection.hpp"
#include "WaveBuilder.hpp"
#include "audiofile/ChannelLayout.hpp"

namespace falbrin {
namespace {

using test::Bytes;
using test::chanPayload;
using test::Container;

const ChannelOrder smpte = Channel::smpte();
const ChannelOrder film = Channel::film();

struct LayoutCase {
    std::string name;
    Container container;
    Bytes chan;
    std::optional<ChannelOrder> order;
};

class ChanChunkLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ChanChunkLayout, GivesOrderThroughTheService) {
    const LayoutCase& c = GetParam();
    test::TemporaryDirectory dir;
    test::fiveOne(c.container, 16, test::SampleCoding::pcm, 0).chan(c.chan).audio(2).writeTo(dir / "f.wav");
    const OpenAudioFile file = OpenAudioFile::open(dir / "f.wav");
    EXPECT_EQ(inspection::channelOrder(file), c.order);
}

constexpr std::uint32_t useDescriptions = 0;
constexpr std::uint32_t useBitmap = 0x10000;

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChanChunkLayout,
    testing::Values(
        LayoutCase{"DescriptionsBigEndian", Container::riff, chanPayload(useDescriptions, 0, {1, 2, 3, 4, 5, 6}, true),
                   smpte},
        LayoutCase{"DescriptionsLittleEndian", Container::riff,
                   chanPayload(useDescriptions, 0, {1, 3, 2, 5, 6, 4}, false), film},
        LayoutCase{"DescriptionsInRifx", Container::rifx, chanPayload(useDescriptions, 0, {1, 2, 3, 4, 5, 6}, true),
                   smpte},
        LayoutCase{"DirectSurroundLabels", Container::riff, chanPayload(useDescriptions, 0, {1, 2, 3, 4, 10, 11}),
                   smpte},
        LayoutCase{"LeftCentreLabelRefused", Container::riff, chanPayload(useDescriptions, 0, {1, 2, 7, 4, 5, 6}),
                   std::nullopt},
        LayoutCase{"RepeatedChannelRefused", Container::riff, chanPayload(useDescriptions, 0, {1, 2, 3, 4, 5, 10}),
                   std::nullopt},
        LayoutCase{"FiveDescriptionsRefused", Container::riff, chanPayload(useDescriptions, 0, {1, 2, 3, 4, 5}),
                   std::nullopt},
        LayoutCase{"SevenDescriptionsRefused", Container::riff, chanPayload(useDescriptions, 0, {1, 2, 3, 4, 5, 6, 9}),
                   std::nullopt},
        LayoutCase{"CountBeyondPayloadRefused", Container::riff,
                   [] {
                       Bytes b = chanPayload(useDescriptions, 0, {1, 2, 3, 4, 5, 6});
                       b.resize(131);
                       return b;
                   }(),
                   std::nullopt},
        LayoutCase{"TooShortForHeader", Container::riff, Bytes(11), std::nullopt},
        LayoutCase{"HugeCountRefused", Container::riff,
                   test::concat({test::be32(0), test::be32(0), test::be32(0xFFFFFFFF)}), std::nullopt},
        LayoutCase{"BitmapSmpte", Container::riff, chanPayload(useBitmap, 0x3F, {}), smpte},
        LayoutCase{"BitmapSideSurrounds", Container::riff, chanPayload(useBitmap, 0x60F, {}, false), smpte},
        LayoutCase{"BitmapWithLeftCentre", Container::riff, chanPayload(useBitmap, 0x4F | 0x20, {}), std::nullopt},
        LayoutCase{"BitmapEmpty", Container::riff, chanPayload(useBitmap, 0, {}), std::nullopt},
        LayoutCase{"TagMpeg51A", Container::riff, chanPayload(0x00790006, 0, {}), smpte},
        LayoutCase{"TagMpeg51B", Container::riff, chanPayload(0x007A0006, 0, {}),
                   ChannelOrder{Channel::left, Channel::right, Channel::leftSurround, Channel::rightSurround,
                                Channel::center, Channel::lfe}},
        LayoutCase{"TagMpeg51C", Container::riff, chanPayload(0x007B0006, 0, {}, false), film},
        LayoutCase{"TagMpeg51D", Container::rifx, chanPayload(0x007C0006, 0, {}),
                   ChannelOrder{Channel::center, Channel::left, Channel::right, Channel::leftSurround,
                                Channel::rightSurround, Channel::lfe}},
        LayoutCase{"TagWave51BRearSurroundsRefused", Container::riff, chanPayload(0x00BB0006, 0, {}), std::nullopt},
        LayoutCase{"TagOgg51RearSurroundsRefused", Container::riff, chanPayload(0x00D50006, 0, {}), std::nullopt},
        LayoutCase{"TagSixPointZeroRefused", Container::riff, chanPayload(0x008B0006, 0, {}), std::nullopt},
        LayoutCase{"UnknownSixChannelTagRefused", Container::riff, chanPayload(0x00FF0006, 0, {}), std::nullopt},
        LayoutCase{"StereoTagIsNotSelfConsistent", Container::riff, chanPayload(0x00650002, 0, {}), std::nullopt}),
    [](const auto& p) { return p.param.name; });

// Mono, stereo and 7.1 files: their layout records read in their own layout.
struct LayoutOfCase {
    std::string name;
    Layout layout;
    Container container;
    Bytes chan;
    std::optional<ChannelOrder> order;
};

class ChanChunkLayoutOf : public testing::TestWithParam<LayoutOfCase> {};

TEST_P(ChanChunkLayoutOf, GivesTheOrderOfTheFilesLayout) {
    const LayoutOfCase& c = GetParam();
    test::TemporaryDirectory dir;
    test::master(c.layout.channelCount(), c.container, 24).chan(c.chan).audio(2).writeTo(dir / "f.wav");
    const OpenAudioFile file = OpenAudioFile::open(dir / "f.wav");
    EXPECT_EQ(inspection::channelOrder(file, c.layout), c.order);
}

constexpr Channel L = Channel::left;
constexpr Channel R = Channel::right;
constexpr Channel C = Channel::center;
constexpr Channel LFE = Channel::lfe;
constexpr Channel LSS = Channel::leftSideSurround;
constexpr Channel RSS = Channel::rightSideSurround;
constexpr Channel LRS = Channel::leftRearSurround;
constexpr Channel RRS = Channel::rightRearSurround;

const ChannelOrder sidesFirst71{L, R, C, LFE, LSS, RSS, LRS, RRS};
const ChannelOrder rearsFirst71{L, R, C, LFE, LRS, RRS, LSS, RSS};  // the mask's order

constexpr Layout monoLayout = Layout::mono;
constexpr Layout stereoLayout = Layout::stereo;
constexpr Layout sevenOneLayout = Layout::sevenPointOne;

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChanChunkLayoutOf,
    testing::Values(
        LayoutOfCase{"MonoTag", monoLayout, Container::riff, chanPayload(0x00640001, 0, {}), ChannelOrder{C}},
        LayoutOfCase{"MonoLabel", monoLayout, Container::rifx, chanPayload(useDescriptions, 0, {42}), ChannelOrder{C}},
        LayoutOfCase{"MonoCentreLabel", monoLayout, Container::riff, chanPayload(useDescriptions, 0, {3}, false),
                     ChannelOrder{C}},
        LayoutOfCase{"MonoBitmap", monoLayout, Container::riff, chanPayload(useBitmap, 0x4, {}), ChannelOrder{C}},
        LayoutOfCase{"MonoLeftLabelRefused", monoLayout, Container::riff, chanPayload(useDescriptions, 0, {1}),
                     std::nullopt},
        LayoutOfCase{"MonoStereoTagRefused", monoLayout, Container::riff, chanPayload(0x00650002, 0, {}), std::nullopt},
        LayoutOfCase{"StereoTag", stereoLayout, Container::riff, chanPayload(0x00650002, 0, {}), ChannelOrder{L, R}},
        LayoutOfCase{"StereoTagLittleEndian", stereoLayout, Container::bw64, chanPayload(0x00650002, 0, {}, false),
                     ChannelOrder{L, R}},
        LayoutOfCase{"StereoSwappedLabels", stereoLayout, Container::riff, chanPayload(useDescriptions, 0, {2, 1}),
                     ChannelOrder{R, L}},
        LayoutOfCase{"StereoBitmap", stereoLayout, Container::rifx, chanPayload(useBitmap, 0x3, {}),
                     ChannelOrder{L, R}},
        LayoutOfCase{"StereoSideBitmapRefused", stereoLayout, Container::riff, chanPayload(useBitmap, 0x600, {}),
                     std::nullopt},
        LayoutOfCase{"StereoMonoTagRefused", stereoLayout, Container::riff, chanPayload(0x00640001, 0, {}),
                     std::nullopt},
        LayoutOfCase{"StereoThreeLabelsRefused", stereoLayout, Container::riff,
                     chanPayload(useDescriptions, 0, {1, 2, 3}), std::nullopt},
        LayoutOfCase{"SevenOneMpegTag", sevenOneLayout, Container::riff, chanPayload(0x00800008, 0, {}), sidesFirst71},
        LayoutOfCase{"SevenOneWaveTag", sevenOneLayout, Container::rf64, chanPayload(0x00BC0008, 0, {}, false),
                     rearsFirst71},
        LayoutOfCase{"SevenOneBitmapOfTheMask", sevenOneLayout, Container::riff, chanPayload(useBitmap, 0x63F, {}),
                     rearsFirst71},
        LayoutOfCase{"SevenOneFilmLabels", sevenOneLayout, Container::rifx,
                     chanPayload(useDescriptions, 0, {1, 3, 2, 10, 11, 33, 34, 4}),
                     ChannelOrder{L, C, R, LSS, RSS, LRS, RRS, LFE}},
        LayoutOfCase{"SevenOnePlainPairsTwiceRefused", sevenOneLayout, Container::riff,
                     chanPayload(useDescriptions, 0, {1, 2, 3, 4, 5, 6, 5, 6}), std::nullopt},
        LayoutOfCase{"SevenOneWideBitmapRefused", sevenOneLayout, Container::riff, chanPayload(useBitmap, 0xFF, {}),
                     std::nullopt},
        LayoutOfCase{"SevenOneFrontCentresTagRefused", sevenOneLayout, Container::riff, chanPayload(0x007E0008, 0, {}),
                     std::nullopt},  // MPEG 7.1 A: Lc Rc
        LayoutOfCase{"SevenOneFiveOneTagRefused", sevenOneLayout, Container::riff, chanPayload(0x00790006, 0, {}),
                     std::nullopt},
        LayoutOfCase{"SevenOneSixLabelsRefused", sevenOneLayout, Container::riff,
                     chanPayload(useDescriptions, 0, {1, 2, 3, 4, 5, 6}), std::nullopt}),
    [](const auto& p) { return p.param.name; });

TEST(ChanChunkDecoder, KnowsTheTagsOfEveryLayout) {
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> cases{
        {0x00640001, {42}},                        // mono
        {0x00650002, {1, 2}},                      // stereo
        {0x00790006, {1, 2, 3, 4, 5, 6}},          // MPEG 5.1 A
        {0x00800008, {1, 2, 3, 4, 5, 6, 33, 34}},  // MPEG 7.1 C: the sides, then the rears
        {0x00BC0008, {1, 2, 3, 4, 33, 34, 5, 6}},  // WAVE 7.1: the rears, then the sides
    };
    for (const auto& [tag, labels] : cases) {
        EXPECT_EQ(audiofile::labelsForTag(tag), labels) << std::hex << tag;
    }
    EXPECT_EQ(audiofile::labelsForTag(0x007E0008), std::nullopt);
    EXPECT_EQ(audiofile::labelsForBitmap(0x63F), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 10, 11}));
}

TEST(ChanChunkDecoder, PrefersContainerByteOrderWhenBothReadConsistently) {
    // Tag bytes 06 00 00 06 carry six channels in either order; the bitmap word tells them apart.
    const Bytes payload{0x06, 0x00, 0x00, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const auto big = audiofile::decodeChanChunk(payload, true, 6);
    const auto little = audiofile::decodeChanChunk(payload, false, 6);
    ASSERT_TRUE(big.has_value());
    ASSERT_TRUE(little.has_value());
    EXPECT_EQ(big->bitmap, 0x01000000u);
    EXPECT_EQ(little->bitmap, 0x1u);
}

TEST(ChanChunkDecoder, FallsBackToTheOtherByteOrder) {
    const Bytes payload = chanPayload(0x00790006, 0, {}, true);
    const auto layout = audiofile::decodeChanChunk(payload, false, 6);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->tag, 0x00790006u);
    EXPECT_FALSE(audiofile::decodeChanChunk(payload, false, 2).has_value());  // consistent with neither
}

TEST(ChanChunkDecoder, ZeroTagReadsInTheContainerOrder) {
    // All-zero header words are consistent either way; the container's order decides the labels.
    const Bytes payload = chanPayload(0, 0, {1, 2, 3, 4, 5, 6}, false);
    const auto layout = audiofile::decodeChanChunk(payload, false, 6);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->labels, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
}

TEST(ChanChunkDecoder, ExpandsBitmapInAscendingBitOrder) {
    EXPECT_EQ(audiofile::labelsForBitmap(0x60F), (std::vector<std::uint32_t>{1, 2, 3, 4, 10, 11}));
    EXPECT_EQ(audiofile::labelsForBitmap(0x3F), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
}

TEST(ChannelLayout, FileWithoutChanChunkHasNoLayoutProperty) {
    test::TemporaryDirectory dir;
    test::fiveOne(Container::riff, 16).audio(2).writeTo(dir / "f.wav");
    const OpenAudioFile file = OpenAudioFile::open(dir / "f.wav");
    std::uint32_t size = 0;
    EXPECT_NE(audiofile::getChannelLayoutSize(file.id(), size), audiofile::noErr);
    EXPECT_EQ(inspection::channelOrder(file), std::nullopt);
}

}  // namespace
}  // namespace falbrin
