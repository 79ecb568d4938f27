// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Told.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/SplitError.hpp"
#include "falbrin/core/WaveMetadata.hpp"

namespace falbrin {
namespace {

using test::Bytes;
using test::Container;
using test::SampleCoding;
using test::WaveBuilder;

using test::Told;

const Told none = test::returned();
const Told notWave = test::told(Message::notWave);
const Told tooManyChunks = test::told(Message::tooManyChunks);
const Told overrun = test::told(Message::chunkTruncated);
const Told tooLarge = test::told(Message::metadataTooLarge);
const Told conflictingFormat = test::told(Message::conflictingFormat);

// What a walk fails with, or `none` when it succeeds.
Told failureOf(const Bytes& file) {
    return test::toldBy([&] { (void)WaveMetadata::read(file); });
}

struct WalkCase {
    std::string name;
    std::function<Bytes()> file;
    Told failure;  // `none` for success
};

class WaveMetadataWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(WaveMetadataWalk, EndsAsExpected) { EXPECT_EQ(failureOf(GetParam().file()), GetParam().failure); }

INSTANTIATE_TEST_SUITE_P(
    Containers, WaveMetadataWalk,
    testing::Values(
        WalkCase{"HeaderOnlyRiff", [] { return WaveBuilder().bytes(); }, none},
        WalkCase{"HeaderOnlyRf64", [] { return WaveBuilder(Container::rf64).bytes(); }, none},
        WalkCase{"HeaderOnlyBw64", [] { return WaveBuilder(Container::bw64).bytes(); }, none},
        WalkCase{"HeaderOnlyRifx", [] { return WaveBuilder(Container::rifx).bytes(); }, none},
        WalkCase{"ElevenBytes",
                 [] {
                     Bytes b = WaveBuilder().bytes();
                     b.pop_back();
                     return b;
                 },
                 notWave},
        WalkCase{"EmptyFile", [] { return Bytes{}; }, notWave},
        WalkCase{"FormAvi", [] { return WaveBuilder().form("AVI ").bytes(); }, notWave},
        WalkCase{"LowerCaseRiff", [] { return WaveBuilder().identifier("riff").bytes(); }, notWave},
        WalkCase{"Rifx64", [] { return WaveBuilder().identifier("RIFY").bytes(); }, notWave},
        WalkCase{"OddLastChunkWithoutPad",
                 [] {
                     Bytes b = WaveBuilder().chunk("junk", Bytes(5, 1)).bytes();
                     b.pop_back();
                     return b;
                 },
                 none},
        WalkCase{"SevenBytesAfterLastChunk", [] { return WaveBuilder().chunk("junk", Bytes(4)).raw(Bytes(7)).bytes(); },
                 none},
        WalkCase{"ChunkLargerThanFile", [] { return WaveBuilder().chunkWithSize("junk", 9, Bytes(8)).bytes(); },
                 overrun},
        WalkCase{"FourGigabyteChunkInSmallFile",
                 [] { return WaveBuilder().chunkWithSize("data", 0xFFFFFFFE, Bytes(1000)).bytes(); }, overrun},
        WalkCase{"DataAllOnesWithoutDs64",
                 [] { return WaveBuilder(Container::rf64).chunkWithSize("data", 0xFFFFFFFF, Bytes(64)).bytes(); },
                 overrun},
        WalkCase{
            "DataAllOnesDs64After",
            [] { return WaveBuilder(Container::rf64).chunkWithSize("data", 0xFFFFFFFF, Bytes(64)).ds64(64).bytes(); },
            overrun},
        WalkCase{"DataSizeFromDs64",
                 [] {
                     return WaveBuilder(Container::rf64)
                         .ds64(64)
                         .chunkWithSize("data", 0xFFFFFFFF, Bytes(64))
                         .chunk("junk", Bytes(2))
                         .bytes();
                 },
                 none},
        WalkCase{"Ds64SizeOfTwoToThe62",
                 [] {
                     return WaveBuilder(Container::rf64)
                         .ds64(std::uint64_t{1} << 62)
                         .chunkWithSize("data", 0xFFFFFFFF, Bytes(64))
                         .bytes();
                 },
                 overrun},
        WalkCase{"Ds64SizeBeyondSignedRange",
                 [] {
                     return WaveBuilder(Container::rf64)
                         .ds64(~std::uint64_t{0})
                         .chunkWithSize("data", 0xFFFFFFFF, Bytes(64))
                         .bytes();
                 },
                 overrun},
        WalkCase{"ShortDs64GivesNoSize",
                 [] {
                     return WaveBuilder(Container::rf64)
                         .chunk("ds64", Bytes(23, 0x10))
                         .chunkWithSize("data", 0xFFFFFFFF, Bytes(64))
                         .bytes();
                 },
                 overrun},
        WalkCase{"RifxBigEndianSizes",
                 [] { return WaveBuilder(Container::rifx).chunk("junk", Bytes(300)).chunk("fmt ", Bytes(16)).bytes(); },
                 none},
        WalkCase{"RifxSizeReadLittleEndianWouldOverrun",
                 [] {
                     return WaveBuilder(Container::rifx)
                         .raw(test::concat({test::ascii("junk"), test::le32(4), Bytes(4)}))
                         .bytes();
                 },
                 overrun},
        // The format and the mask come from one chunk: a later format chunk may only repeat it.
        WalkCase{
            "LaterFormatChunkWithOtherMask",
            [] { return WaveBuilder().fmtExtensible(6, 48000, 24, 0x3F).fmtExtensible(6, 48000, 24, 0x22F).bytes(); },
            conflictingFormat},
        WalkCase{"LaterFormatChunkWithZeroMask",
                 [] { return WaveBuilder().fmtExtensible(6, 48000, 24, 0x3F).fmtExtensible(6, 48000, 24, 0).bytes(); },
                 conflictingFormat},
        WalkCase{"PlainThenExtensibleFormatChunk",
                 [] { return WaveBuilder().fmt(6, 48000, 24).fmtExtensible(6, 48000, 24, 0x3F).bytes(); },
                 conflictingFormat},
        WalkCase{"FormatChunkRepeatedWithOneMoreByte",
                 [] {
                     WaveBuilder first;
                     first.fmt(6, 48000, 16);
                     const Bytes file = first.bytes();
                     Bytes payload(file.begin() + 20, file.end());  // the format chunk's payload
                     payload.push_back(0);
                     return first.chunk("fmt ", payload).bytes();
                 },
                 conflictingFormat},
        WalkCase{"EmptyReadChunk", [] { return WaveBuilder().chunk("bext", Bytes{}).bytes(); }, none},
        WalkCase{
            "EmptyReadChunkBeforeAnother",
            [] { return WaveBuilder().chunk("bext", Bytes{}).chunk("iXML", Bytes{}).chunk("junk", Bytes(2)).bytes(); },
            none},
        WalkCase{"OtherChunkOverEightMebibytes", [] { return WaveBuilder().chunk("junk", Bytes(8'388'610)).bytes(); },
                 none},
        WalkCase{"IxmlOverEightMebibytes", [] { return WaveBuilder().chunk("iXML", Bytes(8'388'609, ' ')).bytes(); },
                 tooLarge},
        WalkCase{"ChanOverEightMebibytes", [] { return WaveBuilder().chunk("chan", Bytes(8'388'609)).bytes(); },
                 tooLarge},
        WalkCase{"NinetyNineThousandNineHundredNinetyNineChunks",
                 [] {
                     WaveBuilder b;
                     for (int i = 0; i < 99'999; ++i) {
                         b.chunk("junk", Bytes{});
                     }
                     return b.bytes();
                 },
                 none},
        WalkCase{"OneHundredThousandChunks",
                 [] {
                     WaveBuilder b;
                     for (int i = 0; i < 100'000; ++i) {
                         b.chunk("junk", Bytes{});
                     }
                     return b.bytes();
                 },
                 tooManyChunks}),
    [](const auto& p) { return p.param.name; });

TEST(WaveMetadata, HeaderOnlyFileYieldsEmptyRecord) {
    EXPECT_EQ(WaveMetadata::read(WaveBuilder().bytes()), WaveMetadata{});
}

TEST(WaveMetadata, ReadsIxmlOfExactlyEightMebibytes) {
    const Bytes payload(WaveMetadata::maxReadChunkSize, 'x');
    const WaveMetadata record = WaveMetadata::read(WaveBuilder().chunk("iXML", payload).bytes());
    ASSERT_TRUE(record.ixml.has_value());
    EXPECT_EQ(record.ixml->size(), payload.size());
}

TEST(WaveMetadata, KeepsLastIxmlAndBextAndNotesChan) {
    const WaveMetadata record = WaveMetadata::read(
        WaveBuilder().ixml("first").bext(Bytes{1, 2, 3}).chan(Bytes(12)).ixml("second!").bext(Bytes{}).bytes());
    EXPECT_EQ(record.ixml, test::ascii("second!"));
    EXPECT_EQ(record.broadcast, Bytes{});  // empty, but present
    EXPECT_TRUE(record.hasChannelChunk);
    EXPECT_FALSE(record.mask.has_value());
}

TEST(WaveMetadata, WalksPastLargeDataUsingDs64Size) {
    const WaveMetadata record = WaveMetadata::read(
        WaveBuilder(Container::rf64).ds64(65).chunkWithSize("data", 0xFFFFFFFF, Bytes(65), true).ixml("after").bytes());
    EXPECT_EQ(record.ixml, test::ascii("after"));
}

TEST(WaveMetadata, AllOnesDataWithoutDs64IsFineWhenTheBytesAreReallyThere) {
    test::TemporaryDirectory dir;
    WaveBuilder builder(Container::rf64);
    builder.silence(0xFFFFFFFFull).ixml("tail");
    builder.writeTo(dir / "big.wav");
    EXPECT_EQ(WaveMetadata::read(dir / "big.wav").ixml, test::ascii("tail"));
}

struct MaskCase {
    std::string name;
    std::function<WaveBuilder()> file;
    std::optional<std::uint32_t> mask;
};

class WaveMetadataMask : public testing::TestWithParam<MaskCase> {};

TEST_P(WaveMetadataMask, FindsSpeakerMask) {
    EXPECT_EQ(WaveMetadata::read(GetParam().file().bytes()).mask, GetParam().mask);
}

INSTANTIATE_TEST_SUITE_P(
    FormatChunks, WaveMetadataMask,
    testing::Values(
        MaskCase{"Extensible", [] { return WaveBuilder().fmtExtensible(6, 48000, 24, 0x3F); }, 0x3Fu},
        MaskCase{"RifxExtensible", [] { return WaveBuilder(Container::rifx).fmtExtensible(6, 48000, 24, 0x60F); },
                 0x60Fu},
        MaskCase{"PlainSixteenBytes", [] { return WaveBuilder().fmt(6, 48000, 24); }, std::nullopt},
        MaskCase{"PlainEighteenBytes",
                 [] {
                     return WaveBuilder().chunk("fmt ", test::concat({test::le16(1), Bytes(16)}));
                 },
                 std::nullopt},
        MaskCase{"ExtensibleMaskZero", [] { return WaveBuilder().fmtExtensible(6, 48000, 24, 0); }, std::nullopt},
        MaskCase{"RepeatedFormatChunk",
                 [] { return WaveBuilder().fmtExtensible(6, 48000, 24, 0x3F).fmtExtensible(6, 48000, 24, 0x3F); },
                 0x3Fu},
        MaskCase{"RifxRepeatedFormatChunk",
                 [] {
                     return WaveBuilder(Container::rifx)
                         .fmtExtensible(6, 48000, 24, 0x60F)
                         .chunk("junk", Bytes(3))
                         .fmtExtensible(6, 48000, 24, 0x60F);
                 },
                 0x60Fu},
        MaskCase{"ExtensibleTagInThirtyNineBytes",
                 [] {
                     return WaveBuilder().chunk(
                         "fmt ", test::concat({test::le16(0xFFFE), Bytes(18), test::le32(0x3F), Bytes(15)}));
                 },
                 std::nullopt},
        MaskCase{"RifxTagReadLittleEndianIsNotExtensible",
                 [] {
                     return WaveBuilder(Container::rifx)
                         .chunk("fmt ", test::concat({test::le16(0xFFFE), Bytes(18), test::be32(0x3F), Bytes(16)}));
                 },
                 std::nullopt}),
    [](const auto& p) { return p.param.name; });

struct MaskOrderCase {
    std::uint32_t mask;
    std::optional<ChannelOrder> order;
};

class MaskOrder : public testing::TestWithParam<MaskOrderCase> {};

TEST_P(MaskOrder, TurnsMaskIntoOrder) {
    WaveMetadata record;
    record.mask = GetParam().mask;
    EXPECT_EQ(record.maskOrder(), GetParam().order) << std::hex << GetParam().mask;
}

INSTANTIATE_TEST_SUITE_P(
    Masks, MaskOrder,
    testing::Values(MaskOrderCase{0x3F, Channel::smpte()}, MaskOrderCase{0x60F, Channel::smpte()},
                    MaskOrderCase{0x22F, ChannelOrder{Channel::left, Channel::right, Channel::center, Channel::lfe,
                                                      Channel::rightSurround, Channel::leftSurround}},
                    MaskOrderCase{0x63F, std::nullopt}, MaskOrderCase{0x13F, std::nullopt},
                    MaskOrderCase{0x237, std::nullopt}, MaskOrderCase{0x1F, std::nullopt},
                    MaskOrderCase{0x8000001F, std::nullopt}, MaskOrderCase{0x60F | 0x30, std::nullopt}));

TEST(WaveMetadata, MaskIsReadInTheLayoutOfItsFile) {
    using enum Channel::Case;
    struct Case {
        Layout layout;
        Container container;
        std::uint32_t mask;
        std::optional<ChannelOrder> order;
    };
    const std::vector<Case> cases{
        {Layout::mono, Container::riff, 0x4, ChannelOrder{center}},
        {Layout::mono, Container::rifx, 0x1, std::nullopt},
        {Layout::stereo, Container::rf64, 0x3, ChannelOrder{left, right}},
        {Layout::stereo, Container::riff, 0x600, std::nullopt},
        {Layout::fivePointOne, Container::bw64, 0x60F, Channel::smpte()},
        {Layout::sevenPointOne, Container::riff, 0x63F,
         ChannelOrder{left, right, center, lfe, leftRearSurround, rightRearSurround, leftSideSurround,
                      rightSideSurround}},
        {Layout::sevenPointOne, Container::rifx, 0x63F,
         ChannelOrder{left, right, center, lfe, leftRearSurround, rightRearSurround, leftSideSurround,
                      rightSideSurround}},
        {Layout::sevenPointOne, Container::riff, 0xFF, std::nullopt},
    };
    for (const Case& c : cases) {
        const WaveMetadata record = WaveMetadata::read(
            test::master(c.layout.channelCount(), c.container, 24, test::SampleCoding::pcm, c.mask).audio(1).bytes());
        EXPECT_EQ(record.mask, c.mask);
        EXPECT_EQ(record.maskOrder(c.layout), c.order) << c.layout.rawValue() << " 0x" << std::hex << c.mask;
    }
    // A mask is read in one layout: 5.1's mask names no 7.1 order and 7.1's no 5.1 order.
    WaveMetadata fiveOneMask;
    fiveOneMask.mask = 0x3F;
    EXPECT_EQ(fiveOneMask.maskOrder(Layout::sevenPointOne), std::nullopt);
    WaveMetadata sevenOneMask;
    sevenOneMask.mask = 0x63F;
    EXPECT_EQ(sevenOneMask.maskOrder(Layout::fivePointOne), std::nullopt);
    EXPECT_EQ(WaveMetadata{}.maskOrder(Layout::stereo), std::nullopt);
}

TEST(WaveMetadata, NoMaskGivesNoOrder) { EXPECT_EQ(WaveMetadata{}.maskOrder(), std::nullopt); }

TEST(WaveMetadata, FourCCPacksFirstCharacterHighest) {
    EXPECT_EQ(fourCC("bext"), 0x62657874u);
    EXPECT_EQ(fourCC("data"), 0x64617461u);
}

TEST(WaveMetadata, FileWalkMatchesMemoryWalk) {
    test::TemporaryDirectory dir;
    const WaveBuilder builder =
        test::fiveOne(Container::bw64, 24).ixml("<x/>").bext(Bytes(602, 7)).chan(Bytes(12)).audio(9);
    builder.writeTo(dir / "f.wav");
    EXPECT_EQ(WaveMetadata::read(dir / "f.wav"), WaveMetadata::read(builder.bytes()));
}

TEST(WaveMetadata, MissingFilePassesThePlatformErrorThrough) {
    test::TemporaryDirectory dir;
    try {
        (void)WaveMetadata::read(dir / "absent.wav");
        FAIL() << "expected an error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(error.what()).find("absent.wav"), std::string::npos);
    }
}

TEST(WaveMetadata, DirectoryPassesThePlatformErrorThrough) {
    test::TemporaryDirectory dir;
    EXPECT_THROW((void)WaveMetadata::read(dir.path()), std::system_error);
}

TEST(WaveMetadata, NamedPipePassesThePlatformErrorThroughInsteadOfWaitingForAWriter) {
    test::TemporaryDirectory dir;
    const auto fifo = dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW((void)WaveMetadata::read(fifo), std::system_error);
}

TEST(WaveMetadata, EveryTruncationOfARealFileEndsInAKnownWay) {
    const Bytes file = test::fiveOne(Container::rf64, 16)
                           .ixml(test::ixmlTrackList({{"1", "L"}}))
                           .bext(Bytes(602))
                           .chan(Bytes(32))
                           .audio(3)
                           .bytes();
    for (std::size_t length = 0; length <= file.size(); ++length) {
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        const Told failure = failureOf(prefix);
        EXPECT_TRUE(failure == none || failure == notWave || failure == overrun) << length << ": " << failure;
    }
}

}  // namespace
}  // namespace falbrin
