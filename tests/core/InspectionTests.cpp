// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Told.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/OpenAudioFile.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin {
namespace {

using test::Bytes;
using test::Container;
using test::SampleCoding;
using test::WaveBuilder;

using test::told;
using test::Told;

const std::string maskMessage(messageText(Message::detectedByMask));
const std::string ixmlMessage(messageText(Message::detectedByIXML));
const std::string layoutMessage(messageText(Message::detectedByLayout));
const std::string conflictMessage(messageText(Message::conflictingLabels));
// A layout with one order says which order it reads instead of asking for one.
const std::string stereoConflictMessage = formatMessage(Message::conflictingLabelsOneOrder, {"立体声"});
const std::string noneMessage(messageText(Message::noLabels));
const Told compressed = told(Message::compressed);
const Told sampleSize = told(Message::unsupportedSampleFormat);
const Told emptyAudio = told(Message::emptyAudio);
const Told conflictingFormat = told(Message::conflictingFormat);

const std::string smpteIxml =
    test::ixmlTrackList({{"1", "L"}, {"2", "R"}, {"3", "C"}, {"4", "LFE"}, {"5", "Ls"}, {"6", "Rs"}});
const std::string filmIxml =
    test::ixmlTrackList({{"1", "L"}, {"2", "C"}, {"3", "R"}, {"4", "Ls"}, {"5", "Rs"}, {"6", "LFE"}});

AudioDescriptor inspectFile(const WaveBuilder& builder, const test::TemporaryDirectory& dir) {
    const auto path = dir / "source.wav";
    builder.writeTo(path);
    return AudioSplitter::inspect(path);
}

Told failureOf(const WaveBuilder& builder) {
    test::TemporaryDirectory dir;
    return test::toldBy([&] { (void)inspectFile(builder, dir); });
}

struct DetectionCase {
    std::string name;
    std::function<WaveBuilder()> file;
    std::optional<ChannelOrder> order;
    std::string message;
};

class InspectDetection : public testing::TestWithParam<DetectionCase> {};

TEST_P(InspectDetection, DecidesBetweenWitnesses) {
    test::TemporaryDirectory dir;
    const AudioDescriptor d = inspectFile(GetParam().file(), dir);
    EXPECT_EQ(d.detectedOrder, GetParam().order);
    EXPECT_EQ(d.detectionMessage, GetParam().message);
    EXPECT_EQ(d.metadataConflict, GetParam().message == conflictMessage);
}

const Bytes smpteChan = test::chanPayload(0, 0, {1, 2, 3, 4, 5, 6});
const Bytes filmChan = test::chanPayload(0, 0, {1, 3, 2, 5, 6, 4});

INSTANTIATE_TEST_SUITE_P(
    Witnesses, InspectDetection,
    testing::Values(
        DetectionCase{"MaskAlone", [] { return test::fiveOne(Container::riff, 24).audio(4); }, Channel::smpte(),
                      maskMessage},
        DetectionCase{"MaskAndFilmIxmlConflict",
                      [] { return test::fiveOne(Container::riff, 24).ixml(filmIxml).audio(4); }, std::nullopt,
                      conflictMessage},
        DetectionCase{"MaskOutranksAgreeingIxml",
                      [] { return test::fiveOne(Container::riff, 24).ixml(smpteIxml).audio(4); }, Channel::smpte(),
                      maskMessage},
        DetectionCase{"IxmlAlone",
                      [] { return test::fiveOne(Container::riff, 24, SampleCoding::pcm, 0).ixml(filmIxml).audio(4); },
                      Channel::film(), ixmlMessage},
        DetectionCase{"LayoutAlone",
                      [] { return test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0).chan(filmChan).audio(4); },
                      Channel::film(), layoutMessage},
        DetectionCase{
            "IxmlAndLayoutConflict",
            [] {
                return test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0).ixml(smpteIxml).chan(filmChan).audio(4);
            },
            std::nullopt, conflictMessage},
        DetectionCase{"MaskAndLayoutConflict",
                      [] { return test::fiveOne(Container::riff, 16).chan(filmChan).audio(4); }, std::nullopt,
                      conflictMessage},
        DetectionCase{"AllThreeAgree",
                      [] { return test::fiveOne(Container::rifx, 32).ixml(smpteIxml).chan(smpteChan).audio(4); },
                      Channel::smpte(), maskMessage},
        DetectionCase{"UnusableLayoutIsNoWitness",
                      [] { return test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0).chan(Bytes(8)).audio(4); },
                      std::nullopt, noneMessage},
        DetectionCase{"NoWitness", [] { return test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0).audio(4); },
                      std::nullopt, noneMessage},
        DetectionCase{
            "EightBitMaskIsNoWitness",
            [] { return test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0x63F).ixml(filmIxml).audio(4); },
            Channel::film(), ixmlMessage},
        // Recorders end the iXML chunk with a NUL terminator or pad it with NULs.
        DetectionCase{"IxmlWithNulTerminator",
                      [] {
                          return test::fiveOne(Container::riff, 24, SampleCoding::pcm, 0)
                              .ixml(filmIxml + std::string(1, '\0'))
                              .audio(4);
                      },
                      Channel::film(), ixmlMessage},
        DetectionCase{"IxmlWithOddNulPaddingThenPadByte",
                      [] {
                          const std::string padded = filmIxml + std::string(filmIxml.size() % 2 == 0 ? 5 : 4, '\0');
                          return test::fiveOne(Container::rifx, 16, SampleCoding::pcm, 0)
                              .ixml(padded)  // odd size: a pad byte follows
                              .bext(Bytes(602))
                              .audio(4);
                      },
                      Channel::film(), ixmlMessage},
        DetectionCase{"RepeatedFormatChunk",
                      [] {
                          return test::fiveOne(Container::riff, 24, SampleCoding::pcm, 0x60F)
                              .audio(4)
                              .fmtExtensible(6, 48000, 24, 0x60F);
                      },
                      Channel::smpte(), maskMessage},
        DetectionCase{"SideSurroundMaskInBw64",
                      [] { return test::fiveOne(Container::bw64, 16, SampleCoding::pcm, 0x60F).audio(4); },
                      Channel::smpte(), maskMessage}),
    [](const auto& p) { return p.param.name; });

// Mono, stereo and 7.1: the same witnesses, each read in the file's own layout, and for one or
// two channels the standard order that every reader takes for an unmarked file.
constexpr Channel L = Channel::left;
constexpr Channel R = Channel::right;
constexpr Channel C = Channel::center;
constexpr Channel LFE = Channel::lfe;
constexpr Channel LSS = Channel::leftSideSurround;
constexpr Channel RSS = Channel::rightSideSurround;
constexpr Channel LRS = Channel::leftRearSurround;
constexpr Channel RRS = Channel::rightRearSurround;

// The mask's order of 7.1 (bits 4, 5 the rears before 9, 10 the sides) and the sides-first order.
const ChannelOrder maskOrder71{L, R, C, LFE, LRS, RRS, LSS, RSS};
const ChannelOrder sidesFirst71{L, R, C, LFE, LSS, RSS, LRS, RRS};

std::string named(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> tracks;
    for (const std::string& name : names) {
        tracks.emplace_back(std::to_string(tracks.size() + 1), name);
    }
    return test::ixmlTrackList(tracks);
}

std::string unmarked(Layout layout) { return formatMessage(Message::detectedUnmarked, {layoutName(layout)}); }

struct LayoutDetectionCase {
    std::string name;
    Layout layout;
    std::function<WaveBuilder()> file;
    std::optional<ChannelOrder> order;
    std::string message;
};

class InspectLayoutDetection : public testing::TestWithParam<LayoutDetectionCase> {};

TEST_P(InspectLayoutDetection, ReadsTheWitnessesOfItsLayout) {
    const LayoutDetectionCase& c = GetParam();
    test::TemporaryDirectory dir;
    const AudioDescriptor d = inspectFile(c.file(), dir);
    EXPECT_EQ(d.layout, c.layout);
    EXPECT_EQ(d.detectedOrder, c.order);
    EXPECT_EQ(d.detectionMessage, c.message);
    EXPECT_EQ(d.metadataConflict, c.message == conflictMessage || c.message == stereoConflictMessage);
    EXPECT_EQ(d.frames, 4);
    EXPECT_EQ(d.audioBytes, 4 * c.layout.channelCount() * d.bytesPerSample);
}

WaveBuilder mono(std::uint32_t mask = 0, Container container = Container::riff) {
    return test::master(1, container, 24, SampleCoding::pcm, mask);
}
WaveBuilder stereo(std::uint32_t mask = 0, Container container = Container::riff) {
    return test::master(2, container, 16, SampleCoding::pcm, mask);
}
WaveBuilder sevenOne(std::uint32_t mask = 0, Container container = Container::riff) {
    return test::master(8, container, 24, SampleCoding::pcm, mask);
}

constexpr std::uint32_t useBitmap = 0x10000;

INSTANTIATE_TEST_SUITE_P(
    Layouts, InspectLayoutDetection,
    testing::Values(
        LayoutDetectionCase{"MonoUnmarked", Layout::mono, [] { return mono().audio(4); }, ChannelOrder{C},
                            unmarked(Layout::mono)},
        LayoutDetectionCase{"MonoMask", Layout::mono, [] { return mono(0x4, Container::rf64).audio(4); },
                            ChannelOrder{C}, maskMessage},
        // A mask of one front left speaker names no mono channel: no witness, the standard order stands.
        LayoutDetectionCase{"MonoMaskOfLeftIsNoWitness", Layout::mono, [] { return mono(0x1).audio(4); },
                            ChannelOrder{C}, unmarked(Layout::mono)},
        LayoutDetectionCase{"MonoIxml", Layout::mono, [] { return mono().ixml(named({"Mono"})).audio(4); },
                            ChannelOrder{C}, ixmlMessage},
        LayoutDetectionCase{"MonoIxmlOfAFiveOneIsNoWitness", Layout::mono,
                            [] { return mono().ixml(smpteIxml).audio(4); }, ChannelOrder{C}, unmarked(Layout::mono)},
        LayoutDetectionCase{"MonoLayoutTag", Layout::mono,
                            [] { return mono().chan(test::chanPayload(0x00640001, 0, {})).audio(4); }, ChannelOrder{C},
                            layoutMessage},
        LayoutDetectionCase{
            "MonoLayoutBitmap", Layout::mono,
            [] { return mono(0, Container::rifx).chan(test::chanPayload(useBitmap, 0x4, {})).audio(4); },
            ChannelOrder{C}, layoutMessage},
        LayoutDetectionCase{"StereoUnmarked", Layout::stereo, [] { return stereo().audio(4); }, ChannelOrder{L, R},
                            unmarked(Layout::stereo)},
        LayoutDetectionCase{"StereoMask", Layout::stereo, [] { return stereo(0x3, Container::bw64).audio(4); },
                            ChannelOrder{L, R}, maskMessage},
        LayoutDetectionCase{"StereoSidePairMaskIsNoWitness", Layout::stereo, [] { return stereo(0x600).audio(4); },
                            ChannelOrder{L, R}, unmarked(Layout::stereo)},
        LayoutDetectionCase{"StereoIxmlAgrees", Layout::stereo,
                            [] {
                                return stereo().ixml(named({"Left", "Right"})).audio(4);
                            },
                            ChannelOrder{L, R}, ixmlMessage},
        LayoutDetectionCase{"StereoSwappedIxmlConflicts", Layout::stereo,
                            [] {
                                return stereo().ixml(named({"R", "L"})).audio(4);
                            },
                            std::nullopt, stereoConflictMessage},
        LayoutDetectionCase{"StereoSwappedIxmlAgainstMask", Layout::stereo,
                            [] {
                                return stereo(0x3).ixml(named({"R", "L"})).audio(4);
                            },
                            std::nullopt, stereoConflictMessage},
        LayoutDetectionCase{"StereoLayoutTag", Layout::stereo,
                            [] { return stereo().chan(test::chanPayload(0x00650002, 0, {}, false)).audio(4); },
                            ChannelOrder{L, R}, layoutMessage},
        LayoutDetectionCase{"StereoSwappedLayoutConflicts", Layout::stereo,
                            [] {
                                return stereo().chan(test::chanPayload(0, 0, {2, 1})).audio(4);
                            },
                            std::nullopt, stereoConflictMessage},
        // Two markings agree with each other, not with the order every reader takes.
        LayoutDetectionCase{"StereoSwappedIxmlAndLayoutConflict", Layout::stereo,
                            [] {
                                return stereo().ixml(named({"R", "L"})).chan(test::chanPayload(0, 0, {2, 1})).audio(4);
                            },
                            std::nullopt, stereoConflictMessage},
        LayoutDetectionCase{"StereoTwoLeftsIsNoWitness", Layout::stereo,
                            [] {
                                return stereo().ixml(named({"L", "L"})).audio(4);
                            },
                            ChannelOrder{L, R}, unmarked(Layout::stereo)},
        LayoutDetectionCase{"SevenOneMask", Layout::sevenPointOne, [] { return sevenOne(0x63F).audio(4); }, maskOrder71,
                            maskMessage},
        LayoutDetectionCase{"SevenOneUnmarked", Layout::sevenPointOne, [] { return sevenOne().audio(4); }, std::nullopt,
                            noneMessage},
        LayoutDetectionCase{"SevenOneWideMaskIsNoWitness", Layout::sevenPointOne,
                            [] { return sevenOne(0xFF).audio(4); }, std::nullopt, noneMessage},
        LayoutDetectionCase{
            "SevenOneFiveOneMaskIsNoWitness", Layout::sevenPointOne,
            [] {
                return sevenOne(0x3F).ixml(named({"L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs"})).audio(4);
            },
            sidesFirst71, ixmlMessage},
        LayoutDetectionCase{"SevenOneProToolsIxml", Layout::sevenPointOne,
                            [] {
                                return sevenOne(0, Container::rf64)
                                    .ixml(named({"L", "C", "R", "Lss", "Rss", "Lsr", "Rsr", "LFE"}))
                                    .audio(4);
                            },
                            ChannelOrder{L, C, R, LSS, RSS, LRS, RRS, LFE}, ixmlMessage},
        LayoutDetectionCase{
            "SevenOnePlainSurroundsBesideSidesAgreeWithMask", Layout::sevenPointOne,
            [] {
                return sevenOne(0x63F).ixml(named({"L", "R", "C", "LFE", "Ls", "Rs", "SL", "SR"})).audio(4);
            },
            maskOrder71, maskMessage},
        LayoutDetectionCase{
            "SevenOneSidesFirstIxmlAgainstMask", Layout::sevenPointOne,
            [] {
                return sevenOne(0x63F).ixml(named({"L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs"})).audio(4);
            },
            std::nullopt, conflictMessage},
        // Which pair of plain surrounds is the side one is a guess: the iXML is no witness.
        LayoutDetectionCase{
            "SevenOneTwoPlainPairsAreNoWitness", Layout::sevenPointOne,
            [] {
                return sevenOne(0x63F).ixml(named({"L", "R", "C", "LFE", "Ls", "Rs", "Ls", "Rs"})).audio(4);
            },
            maskOrder71, maskMessage},
        LayoutDetectionCase{"SevenOneMpegLayoutTag", Layout::sevenPointOne,
                            [] { return sevenOne().chan(test::chanPayload(0x00800008, 0, {})).audio(4); }, sidesFirst71,
                            layoutMessage},
        LayoutDetectionCase{
            "SevenOneWaveLayoutTagAgreesWithMask", Layout::sevenPointOne,
            [] { return sevenOne(0x63F, Container::rifx).chan(test::chanPayload(0x00BC0008, 0, {})).audio(4); },
            maskOrder71, maskMessage},
        LayoutDetectionCase{"SevenOneMpegLayoutTagAgainstMask", Layout::sevenPointOne,
                            [] { return sevenOne(0x63F).chan(test::chanPayload(0x00800008, 0, {})).audio(4); },
                            std::nullopt, conflictMessage},
        LayoutDetectionCase{"SevenOneLayoutBitmapOfTheMask", Layout::sevenPointOne,
                            [] { return sevenOne().chan(test::chanPayload(useBitmap, 0x63F, {}, false)).audio(4); },
                            maskOrder71, layoutMessage},
        LayoutDetectionCase{"SevenOneIxmlAgainstLayout", Layout::sevenPointOne,
                            [] {
                                return sevenOne()
                                    .ixml(named({"L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs"}))
                                    .chan(test::chanPayload(0, 0, {1, 2, 3, 4, 33, 34, 10, 11}))
                                    .audio(4);
                            },
                            std::nullopt, conflictMessage},
        LayoutDetectionCase{"SevenOneFiveOneLayoutTagIsNoWitness", Layout::sevenPointOne,
                            [] { return sevenOne().chan(test::chanPayload(0x00790006, 0, {})).audio(4); }, std::nullopt,
                            noneMessage}),
    [](const auto& p) { return p.param.name; });

TEST(Inspect, UnmarkedMessagesNameTheLayout) {
    EXPECT_EQ(unmarked(Layout::stereo), "文件没有通道标记，按立体声的标准顺序读取");
    EXPECT_EQ(unmarked(Layout::mono), "文件没有通道标记，按单声道的标准顺序读取");
}

TEST(Inspect, EveryLayoutCountsItsFramesInItsOwnChannels) {
    for (const Layout layout : Layout::allCases()) {
        SCOPED_TRACE(std::string(layout.rawValue()));
        test::TemporaryDirectory dir;
        const AudioDescriptor d = inspectFile(
            test::master(layout.channelCount(), Container::riff, 32, SampleCoding::floatingPoint).audio(10), dir);
        EXPECT_EQ(d.layout, layout);
        EXPECT_EQ(d.channelCount(), layout.channelCount());
        EXPECT_EQ(d.frames, 10);
        EXPECT_EQ(d.audioBytes, 10 * 4 * layout.channelCount());
        EXPECT_EQ(d.formatLabel(), "32-bit Float");
    }
}

struct FailureCase {
    std::string name;
    std::function<WaveBuilder()> file;
    Told failure;
};

class InspectFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(InspectFailure, FailsWithMessage) { EXPECT_EQ(failureOf(GetParam().file()), GetParam().failure); }

WaveBuilder withFmt(const Bytes& fmtPayload, std::uint32_t dataBytes = 24) {
    WaveBuilder b;
    b.chunk("fmt ", fmtPayload).data(Bytes(dataBytes));
    return b;
}

// A plain format chunk with every field chosen.
Bytes fmtFields(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t blockAlign,
                std::uint16_t bits) {
    return test::concat({test::le16(tag), test::le16(channels), test::le32(rate), test::le32(rate * blockAlign),
                         test::le16(blockAlign), test::le16(bits)});
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, InspectFailure,
    testing::Values(
        FailureCase{"ThreeChannels", [] { return WaveBuilder().fmt(3, 48000, 16).data(Bytes(12)); },
                    told(Message::unsupportedChannelCount, {"3"})},
        FailureCase{"FourChannels", [] { return WaveBuilder().fmt(4, 48000, 16).data(Bytes(16)); },
                    told(Message::unsupportedChannelCount, {"4"})},
        FailureCase{"FiveChannels", [] { return WaveBuilder().fmt(5, 48000, 16).data(Bytes(20)); },
                    told(Message::unsupportedChannelCount, {"5"})},
        FailureCase{"SevenChannels", [] { return WaveBuilder().fmt(7, 48000, 16).data(Bytes(28)); },
                    told(Message::unsupportedChannelCount, {"7"})},
        FailureCase{"NineChannels", [] { return WaveBuilder().fmt(9, 48000, 16).data(Bytes(36)); },
                    told(Message::unsupportedChannelCount, {"9"})},
        FailureCase{"TenChannels", [] { return WaveBuilder().fmt(10, 48000, 16).data(Bytes(40)); },
                    told(Message::unsupportedChannelCount, {"10"})},
        FailureCase{"SixteenChannels", [] { return WaveBuilder().fmt(16, 48000, 24).data(Bytes(48)); },
                    told(Message::unsupportedChannelCount, {"16"})},
        FailureCase{"ZeroChannels", [] { return WaveBuilder().fmt(0, 48000, 16).data(Bytes(12)); },
                    told(Message::unsupportedChannelCount, {"0"})},
        // The count is refused whatever marks the channels: a 7.0 mask on seven channels.
        FailureCase{"SevenChannelsWithMask",
                    [] { return test::master(7, Container::rf64, 24, SampleCoding::pcm, 0x63B).audio(2); },
                    told(Message::unsupportedChannelCount, {"7"})},
        FailureCase{"BlockAlignNotDivisibleByEight", [] { return withFmt(fmtFields(1, 8, 48000, 17, 16)); },
                    compressed},
        FailureCase{"StereoOneByteSamples", [] { return withFmt(fmtFields(1, 2, 48000, 2, 8)); }, sampleSize},
        FailureCase{"MonoPartialFrame", [] { return test::master(1, Container::riff, 24).data(Bytes(7)); }, emptyAudio},
        FailureCase{"Adpcm", [] { return withFmt(fmtFields(2, 6, 48000, 36, 4)); }, compressed},
        FailureCase{"ALaw", [] { return withFmt(fmtFields(6, 6, 48000, 6, 8)); }, compressed},
        FailureCase{"ZeroRate", [] { return withFmt(fmtFields(1, 6, 0, 12, 16)); }, compressed},
        FailureCase{"ZeroBlockAlign", [] { return withFmt(fmtFields(1, 6, 48000, 0, 16)); }, compressed},
        FailureCase{"BlockAlignNotDivisibleBySix", [] { return withFmt(fmtFields(1, 6, 48000, 13, 16)); }, compressed},
        FailureCase{"OneByteSamples", [] { return withFmt(fmtFields(1, 6, 48000, 6, 8)); }, sampleSize},
        FailureCase{"TwentyFourBitsInFourBytes", [] { return withFmt(fmtFields(1, 6, 48000, 24, 24)); }, sampleSize},
        FailureCase{"TwentyBitsInThreeBytes",
                    [] {
                        WaveBuilder b;
                        b.fmtExtensible(6, 48000, 24, 0x3F, SampleCoding::pcm, 20).data(Bytes(18));
                        return b;
                    },
                    sampleSize},
        FailureCase{"SixtyFourBitIntegers", [] { return withFmt(fmtFields(1, 6, 48000, 48, 64), 48); }, sampleSize},
        FailureCase{"SixteenBitFloat", [] { return withFmt(fmtFields(3, 6, 48000, 12, 16)); }, sampleSize},
        FailureCase{"TwentyFourBitFloat", [] { return withFmt(fmtFields(3, 6, 48000, 18, 24), 18); }, sampleSize},
        FailureCase{"EmptyData", [] { return test::fiveOne(Container::riff, 24).audio(0); }, emptyAudio},
        FailureCase{"PartialFrame", [] { return test::fiveOne(Container::riff, 16).data(Bytes(13)); }, emptyAudio},
        FailureCase{"NoDataChunk", [] { return test::fiveOne(Container::riff, 16); },
                    told(AudioAction::openAudio, 1685348671)},
        FailureCase{"NoFormatChunk", [] { return WaveBuilder().data(Bytes(12)); },
                    told(AudioAction::openAudio, 1685348671)},
        FailureCase{"NotWave", [] { return WaveBuilder().form("AVI "); }, told(Message::notWave)},
        // Format from one chunk and mask from another would swap the surrounds (0x22F: RS before LS).
        FailureCase{"SecondFormatChunkWithOtherMask",
                    [] { return test::fiveOne(Container::riff, 24).fmtExtensible(6, 48000, 24, 0x22F).audio(4); },
                    conflictingFormat},
        FailureCase{"FormatChunkAfterDataWithOtherSampleSize",
                    [] { return test::fiveOne(Container::rifx, 24).audio(4).fmtExtensible(6, 48000, 16, 0x3F); },
                    conflictingFormat},
        FailureCase{"DamagedChunk",
                    [] { return test::fiveOne(Container::riff, 16).chunkWithSize("data", 1000, Bytes(12)); },
                    told(Message::chunkTruncated)}),
    [](const auto& p) { return p.param.name; });

struct FormatCase {
    int bits;
    SampleCoding coding;
    Container container;
    std::string label;
};

class InspectFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(InspectFormat, AcceptsTheFiveSampleFormats) {
    const FormatCase& c = GetParam();
    test::TemporaryDirectory dir;
    const AudioDescriptor d = inspectFile(test::fiveOne(c.container, c.bits, c.coding).bext(Bytes{}).audio(10), dir);
    EXPECT_EQ(d.formatLabel(), c.label);
    EXPECT_EQ(d.bitsPerChannel, c.bits);
    EXPECT_EQ(d.bytesPerSample, c.bits / 8);
    EXPECT_EQ(d.isFloat, c.coding == SampleCoding::floatingPoint);
    EXPECT_EQ(d.frames, 10);
    EXPECT_EQ(d.audioBytes, 10 * 6 * c.bits / 8);
    EXPECT_EQ(d.sampleRate, 48000.0);
    EXPECT_TRUE(d.hasBroadcastMetadata);  // an empty bext counts
}

INSTANTIATE_TEST_SUITE_P(Formats, InspectFormat,
                         testing::Values(FormatCase{16, SampleCoding::pcm, Container::riff, "16-bit PCM"},
                                         FormatCase{24, SampleCoding::pcm, Container::rf64, "24-bit PCM"},
                                         FormatCase{32, SampleCoding::pcm, Container::rifx, "32-bit PCM"},
                                         FormatCase{32, SampleCoding::floatingPoint, Container::bw64, "32-bit Float"},
                                         FormatCase{64, SampleCoding::floatingPoint, Container::riff, "64-bit Float"}));

TEST(Inspect, ThirtySecondsAtFortyEightKilohertz) {
    test::TemporaryDirectory dir;
    // 1,440,000 frames of 16-bit audio as a sparse data chunk.
    const AudioDescriptor d = inspectFile(test::fiveOne(Container::riff, 16).silence(1'440'000ull * 12), dir);
    EXPECT_EQ(d.frames, 1'440'000);
    EXPECT_EQ(d.duration(), 30.0);
}

TEST(Inspect, RecordsSizeAndNanosecondModificationTime) {
    test::TemporaryDirectory dir;
    const auto path = dir / "source.wav";
    test::fiveOne(Container::riff, 16).audio(3).writeTo(path);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const AudioDescriptor d = AudioSplitter::inspect(path);
    EXPECT_EQ(d.url, path);
    EXPECT_EQ(d.sourceFileSize, static_cast<std::int64_t>(info.st_size));
    ASSERT_TRUE(d.sourceModificationDate.has_value());
    const auto since = d.sourceModificationDate->time_since_epoch();
    EXPECT_EQ(since.count() / 1'000'000'000, info.st_mtim.tv_sec);
    EXPECT_EQ(since.count() % 1'000'000'000, info.st_mtim.tv_nsec);
    EXPECT_FALSE(d.hasBroadcastMetadata);
    EXPECT_EQ(sourceAttributes(path), (SourceAttributes{d.sourceFileSize, d.sourceModificationDate}));
}

TEST(Inspect, Rf64DataSizeComesFromDs64BeyondFourGigabytes) {
    test::TemporaryDirectory dir;
    const std::uint64_t bytes = 6'000'000'000ull - 6'000'000'000ull % 12;
    const AudioDescriptor d = inspectFile(test::fiveOne(Container::rf64, 16).silence(bytes, true), dir);
    EXPECT_EQ(d.audioBytes, static_cast<std::int64_t>(bytes));
    EXPECT_EQ(d.frames, static_cast<std::int64_t>(bytes / 12));
}

TEST(Inspect, AudioSizeComesFromTheDs64TheWalkChecked) {
    test::TemporaryDirectory dir;
    // Two ds64 chunks: the walk measures the data chunk by the later one, so the audio size must be
    // that one too, never a size the walk did not check against the file.
    WaveBuilder builder(Container::rf64);
    builder.ds64(std::uint64_t{12} << 36)
        .ds64(24)
        .fmtExtensible(6, 48000, 16, 0x3F)
        .chunkWithSize("data", 0xFFFFFFFF, Bytes(24));
    const AudioDescriptor d = inspectFile(builder, dir);
    EXPECT_EQ(d.audioBytes, 24);
    EXPECT_EQ(d.frames, 2);
}

TEST(Inspect, MissingFileFailsWithThePlatformError) {
    test::TemporaryDirectory dir;
    try {
        (void)AudioSplitter::inspect(dir / "gone.wav");
        FAIL() << "expected an error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(CoreAudioStatus, MessageNamesActionAndSignedStatus) {
    const std::string_view readAudio = actionText(AudioAction::readAudio);
    const std::string_view openAudio = actionText(AudioAction::openAudio);
    EXPECT_EQ(test::toldBy([&] { check(-39, readAudio); }), told(Message::actionFailed, {readAudio, "-39"}));
    EXPECT_EQ(test::toldBy([&] { check(audiofile::unsupportedFileType, openAudio); }),
              told(Message::actionFailed, {openAudio, "1954115647"}));
    EXPECT_NO_THROW(check(0, "x"));
}

TEST(AudioFileService, ReadBytesDeliversDataAndReportsEndOfFile) {
    test::TemporaryDirectory dir;
    test::fiveOne(Container::rf64, 16).audio(2).ixml("after").writeTo(dir / "f.wav");  // 24 data bytes 0..23
    OpenAudioFile file = OpenAudioFile::open(dir / "f.wav");
    EXPECT_EQ(file.byteCount(), 24);

    std::array<std::uint8_t, 32> buffer{};
    std::uint32_t count = 10;
    EXPECT_EQ(audiofile::readBytes(file.id(), 5, count, buffer.data()), audiofile::noErr);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(buffer[9], 14);

    count = 32;
    EXPECT_EQ(audiofile::readBytes(file.id(), 20, count, buffer.data()), audiofile::endOfFile);
    EXPECT_EQ(count, 4u);  // the bytes that were there, never the iXML chunk after the data
    EXPECT_EQ(buffer[3], 23);

    count = 8;
    EXPECT_EQ(audiofile::readBytes(file.id(), 24, count, buffer.data()), audiofile::endOfFile);
    EXPECT_EQ(count, 0u);
    count = 8;
    EXPECT_NE(audiofile::readBytes(file.id(), -1, count, buffer.data()), audiofile::noErr);
    EXPECT_EQ(count, 0u);

    EXPECT_EQ(file.close(), audiofile::noErr);
    EXPECT_TRUE(file.closed());
    EXPECT_EQ(file.close(), audiofile::noErr);
}

TEST(OpenAudioFile, RefusesAByteCountBeyondTheSignedRange) {
    test::TemporaryDirectory dir;
    // The walk would refuse this file; the service itself reports the count it was given.
    WaveBuilder builder(Container::rf64);
    builder.ds64(0x8000'0000'0000'000Cull)
        .fmtExtensible(6, 48000, 16, 0x3F)
        .chunkWithSize("data", 0xFFFFFFFF, Bytes(12));
    builder.writeTo(dir / "f.wav");
    const OpenAudioFile file = OpenAudioFile::open(dir / "f.wav");
    EXPECT_EQ(test::toldBy([&] { (void)file.byteCount(); }), told(Message::lengthOutOfRange));
    EXPECT_EQ(failureOf(builder), told(Message::chunkTruncated));
}

TEST(Inspect, NamedPipeFailsInsteadOfWaitingForAWriter) {
    test::TemporaryDirectory dir;
    const auto fifo = dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW((void)AudioSplitter::inspect(fifo), std::system_error);
    EXPECT_THROW((void)OpenAudioFile::open(fifo), SplitError);
}

TEST(OpenAudioFile, OpeningWhatIsNoWaveFailsWithTheServiceStatus) {
    test::TemporaryDirectory dir;
    test::writeFile(dir / "x.wav", test::concat({test::ascii("RIFF"), test::le32(4), test::ascii("AVI LIST")}));
    EXPECT_EQ(test::toldBy([&] { (void)OpenAudioFile::open(dir / "x.wav"); }),
              told(AudioAction::openAudio, 1954115647));  // 'typ?'
    EXPECT_EQ(test::toldBy([&] { (void)OpenAudioFile::open(dir / "missing.wav"); }), told(AudioAction::openAudio, -43));
}

struct StreamCase {
    std::string name;
    std::function<WaveBuilder()> file;
    std::uint32_t flags;
    std::uint32_t bits;
};

class StreamDescriptionOf : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamDescriptionOf, ReportsFlagsAndBits) {
    test::TemporaryDirectory dir;
    GetParam().file().writeTo(dir / "f.wav");
    const OpenAudioFile file = OpenAudioFile::open(dir / "f.wav");
    const audiofile::StreamDescription d = file.dataFormat();
    EXPECT_EQ(d.formatID, audiofile::formatLinearPCM);
    EXPECT_EQ(d.formatFlags, GetParam().flags);
    EXPECT_EQ(d.bitsPerChannel, GetParam().bits);
    EXPECT_EQ(d.framesPerPacket, 1u);
    EXPECT_EQ(d.channelsPerFrame, 6u);
}

constexpr std::uint32_t kFloat = audiofile::formatFlagIsFloat;
constexpr std::uint32_t kBig = audiofile::formatFlagIsBigEndian;
constexpr std::uint32_t kSigned = audiofile::formatFlagIsSignedInteger;
constexpr std::uint32_t kPacked = audiofile::formatFlagIsPacked;

// RIFX writers store the extensible sub-format GUID in two layouts; this one is every field in the
// container's byte order.
WaveBuilder rifxWithGuidFieldsBigEndian(int bits, SampleCoding coding) {
    WaveBuilder b(Container::rifx);
    b.fmtExtensible(6, 48000, bits, 0x3F, coding, 0, test::GuidLayout::fieldsInContainerOrder).audio(1);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StreamDescriptionOf,
    testing::Values(
        StreamCase{"Pcm24", [] { return test::fiveOne(Container::riff, 24).audio(1); }, kSigned | kPacked, 24},
        StreamCase{"RifxPcm16", [] { return test::fiveOne(Container::rifx, 16, SampleCoding::pcm, 0).audio(1); },
                   kSigned | kPacked | kBig, 16},
        StreamCase{"RifxFloat64",
                   [] { return test::fiveOne(Container::rifx, 64, SampleCoding::floatingPoint).audio(1); },
                   kFloat | kPacked | kBig, 64},
        // RIFX writers store the extensible sub-format GUID in two layouts; both are integer PCM or float.
        StreamCase{"RifxPcm24GuidFieldsBigEndian", [] { return rifxWithGuidFieldsBigEndian(24, SampleCoding::pcm); },
                   kSigned | kPacked | kBig, 24},
        StreamCase{"RifxFloat32GuidFieldsBigEndian",
                   [] { return rifxWithGuidFieldsBigEndian(32, SampleCoding::floatingPoint); }, kFloat | kPacked | kBig,
                   32},
        StreamCase{"RifxFloat32CodeFirst",
                   [] { return test::fiveOne(Container::rifx, 32, SampleCoding::floatingPoint).audio(1); },
                   kFloat | kPacked | kBig, 32},
        StreamCase{"PlainFloat32",
                   [] { return test::fiveOne(Container::riff, 32, SampleCoding::floatingPoint, 0).audio(1); },
                   kFloat | kPacked, 32},
        StreamCase{"TwentyBitsInThreeBytes",
                   [] {
                       WaveBuilder b;
                       b.fmtExtensible(6, 48000, 24, 0x3F, SampleCoding::pcm, 20).audio(1);
                       return b;
                   },
                   kSigned, 20}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace falbrin
