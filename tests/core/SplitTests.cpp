// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ExportPCM.hpp"
#include "ExportPreflight.hpp"
#include "ExportTestSupport.hpp"
#include "FileSystem.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/PlatformError.hpp"
#include "falbrin/core/SplitError.hpp"

namespace falbrin {
namespace {

using test::Container;
using test::RiffFile;
using test::SampleCoding;
using test::SmallVolume;
using test::TemporaryDirectory;
using test::told;
using test::Told;

const std::vector<std::string> channelNames{"L", "R", "C", "LFE", "LS", "RS"};

/// Moves the file's modification time forward by a second: a "touch" that no clock granularity hides.
void touchLater(const std::filesystem::path& path) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const std::array<timespec, 2> times{info.st_atim, timespec{info.st_mtim.tv_sec + 1, info.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0);
}

/// Rewrites the file with its own bytes (same length) and a new modification time.
void rewriteInPlace(const std::filesystem::path& path) {
    const test::ByteVector bytes = test::readWholeFile(path);
    test::writeFile(path, bytes);
    touchLater(path);
}

/// The byte the fixture holds at data offset `at`: WaveBuilder::audio counts up from 0.
std::uint8_t fixtureByte(std::uint64_t at) { return static_cast<std::uint8_t>(at & 0xFFU); }

/// What output `output` (in the layout's listing order: L R C LFE LS RS for 5.1) must hold for a
/// counting fixture of that layout whose slots are in `order`.
test::ByteVector expectedChannel(Layout layout, std::size_t output, const ChannelOrder& order, int bytesPerSample,
                                 std::uint32_t frames, bool bigEndian) {
    const auto slot =
        static_cast<std::size_t>(std::find(order.begin(), order.end(), layout.channels()[output]) - order.begin());
    const auto bps = static_cast<std::size_t>(bytesPerSample);
    const std::size_t frameBytes = layout.channels().size() * bps;
    test::ByteVector bytes;
    bytes.reserve(frames * bps);
    for (std::size_t m = 0; m < frames; ++m) {
        for (std::size_t j = 0; j < bps; ++j) {
            const std::size_t source = bigEndian ? bps - 1 - j : j;
            bytes.push_back(fixtureByte(m * frameBytes + slot * bps + source));
        }
    }
    return bytes;
}

/// The layout's channel labels in listing order: "L", "R", ...
std::vector<std::string> labelsOf(Layout layout) {
    std::vector<std::string> labels;
    for (const Channel channel : layout.channels()) {
        labels.emplace_back(channel.rawValue());
    }
    return labels;
}

/// A counting source of `layout` with its standard speaker mask, 16-bit.
test::WaveBuilder layoutSource(Layout layout, std::uint32_t frames) {
    std::uint32_t mask = 0x3F;
    if (layout == Layout::stereo) {
        mask = 0x3;
    } else if (layout == Layout::sevenPointOne) {
        mask = 0x63F;
    }
    auto builder = test::master(layout.channelCount(), Container::riff, 16, SampleCoding::pcm, mask);
    builder.audio(frames);
    return builder;
}

struct Recorder {
    std::vector<double> values;
    std::function<void(double)> callback() {
        return [this](double value) { values.push_back(value); };
    }
};

class SplitFixture : public ::testing::Test {
protected:
    std::filesystem::path writeSource(const test::WaveBuilder& builder, const std::string& name = "Mix.wav") {
        const auto path = sources / name;
        builder.writeTo(path);
        return path;
    }

    std::filesystem::path simpleSource(std::uint32_t frames, const std::string& name = "Mix.wav") {
        auto builder = test::fiveOne(Container::riff, 16);
        builder.audio(frames);
        return writeSource(builder, name);
    }

    /// Runs a split expected to fail and returns how it failed; checks that the destination is
    /// exactly as it was and holds no hidden work folder.
    Told failingSplit(const AudioDescriptor& descriptor, const ChannelOrder& order,
                      const ExportCancellation& cancellation, const std::function<void(double)>& progress) {
        const auto before = test::snapshot(destination.path());
        const Told failure = test::toldBy(
            [&] { (void)AudioSplitter::split(descriptor, order, destination.path(), cancellation, progress); });
        EXPECT_NE(failure, test::returned()) << "the split succeeded";
        EXPECT_TRUE(test::hiddenExportFolders(destination.path()).empty());
        EXPECT_EQ(test::snapshot(destination.path()), before);
        return failure;
    }

    TemporaryDirectory sources;
    TemporaryDirectory destination;
};

struct FormatCase {
    const char* name;
    Layout layout;
    Container container;
    int bits;
    SampleCoding coding;
    std::uint32_t mask;  // 0: a plain format chunk
    std::uint32_t frames;
    bool film;  // the film order instead of the SMPTE one
    std::size_t bextSize;
    std::uint32_t dataBytes;  // of each output: frames × bytes per sample
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class SplitFormats : public SplitFixture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SplitFormats, WritesOneMonoFilePerChannelEachHoldingItsChannelAndTheSourceBext) {
    const FormatCase& c = GetParam();
    const std::vector<std::string> labels = labelsOf(c.layout);
    auto builder = test::master(c.layout.channelCount(), c.container, c.bits, c.coding, c.mask, 44100);
    test::Bytes bext(c.bextSize);
    for (std::size_t i = 0; i < bext.size(); ++i) {
        bext[i] = static_cast<std::uint8_t>(255 - i % 251);
    }
    if (c.bextSize > 0) {
        builder.bext(bext);
    }
    std::vector<std::pair<std::string, std::string>> tracks;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        tracks.emplace_back(std::to_string(i + 1), labels[i]);
    }
    builder.ixml(test::ixmlTrackList(tracks));
    builder.audio(c.frames);
    const auto source = writeSource(builder);

    const AudioDescriptor descriptor = AudioSplitter::inspect(source);
    ASSERT_EQ(descriptor.layout, c.layout);
    const std::optional<ChannelOrder> order = c.layout.presetOrder(c.film ? OrderPreset::film : OrderPreset::smpte);
    ASSERT_TRUE(order);
    const ExportCancellation cancellation;
    Recorder progress;
    const SplitResult result =
        AudioSplitter::split(descriptor, *order, destination.path(), cancellation, progress.callback());

    EXPECT_EQ(result.directory, destination / "Mix_stems");
    EXPECT_EQ(result.frames, c.frames);
    ASSERT_EQ(result.files.size(), labels.size());
    EXPECT_EQ(test::snapshot(result.directory).size(), labels.size());
    const int bytesPerSample = c.bits / 8;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(result.files[i], result.directory / ("Mix." + labels[i] + ".wav"));
        const RiffFile wave = RiffFile::read(result.files[i]);
        EXPECT_EQ(wave.identifier, "RIFF");
        EXPECT_EQ(wave.riffSize, wave.bytes.size() - 8);
        const auto* fmt = wave.find("fmt ");
        ASSERT_NE(fmt, nullptr);
        EXPECT_EQ(wave.u16(fmt->offset), c.coding == SampleCoding::floatingPoint ? 3 : 1);
        EXPECT_EQ(wave.u16(fmt->offset + 2), 1);
        EXPECT_EQ(wave.u32(fmt->offset + 4), 44100U);
        EXPECT_EQ(wave.u16(fmt->offset + 14), c.bits);
        EXPECT_EQ(wave.find("iXML"), nullptr);
        const auto* bextChunk = wave.find("bext");
        if (c.bextSize == 0) {
            EXPECT_EQ(bextChunk, nullptr);
        } else {
            ASSERT_NE(bextChunk, nullptr);
            EXPECT_EQ(wave.payload(*bextChunk), bext);
        }
        const auto* data = wave.find("data");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->size, c.dataBytes);
        EXPECT_EQ(wave.payload(*data),
                  expectedChannel(c.layout, i, *order, bytesPerSample, c.frames, c.container == Container::rifx));
    }
    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_GT(progress.values.front(), 0.0);
    EXPECT_EQ(progress.values.back(), 1.0);
    EXPECT_TRUE(test::hiddenExportFolders(destination.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, SplitFormats,
                         ::testing::Values(FormatCase{"Riff16Smpte", Layout::fivePointOne, Container::riff, 16,
                                                      SampleCoding::pcm, 0x3F, 1000, false, 602, 2000},
                                           FormatCase{"Riff24FilmOddFrames", Layout::fivePointOne, Container::riff, 24,
                                                      SampleCoding::pcm, 0, 70001, true, 603, 210003},
                                           FormatCase{"Rifx24BigEndian", Layout::fivePointOne, Container::rifx, 24,
                                                      SampleCoding::pcm, 0x3F, 777, false, 0, 2331},
                                           FormatCase{"Rifx64Float", Layout::fivePointOne, Container::rifx, 64,
                                                      SampleCoding::floatingPoint, 0, 100, true, 10, 800},
                                           FormatCase{"Rf64Pcm32", Layout::fivePointOne, Container::rf64, 32,
                                                      SampleCoding::pcm, 0x3F, 65537, false, 602, 262148},
                                           FormatCase{"Bw64Float32", Layout::fivePointOne, Container::bw64, 32,
                                                      SampleCoding::floatingPoint, 0x3F, 3, false, 0, 12},
                                           FormatCase{"StereoRiff16", Layout::stereo, Container::riff, 16,
                                                      SampleCoding::pcm, 0x3, 1000, false, 602, 2000},
                                           FormatCase{"StereoUnmarkedRiff24OddFrames", Layout::stereo, Container::riff,
                                                      24, SampleCoding::pcm, 0, 70001, false, 603, 210003},
                                           FormatCase{"StereoRifx32Float", Layout::stereo, Container::rifx, 32,
                                                      SampleCoding::floatingPoint, 0x3, 777, false, 10, 3108},
                                           FormatCase{"StereoRf64Pcm24", Layout::stereo, Container::rf64, 24,
                                                      SampleCoding::pcm, 0x3, 65537, false, 0, 196611},
                                           FormatCase{"SevenOneRiff24", Layout::sevenPointOne, Container::riff, 24,
                                                      SampleCoding::pcm, 0x63F, 70001, false, 602, 210003},
                                           FormatCase{"SevenOneRiff16Film", Layout::sevenPointOne, Container::riff, 16,
                                                      SampleCoding::pcm, 0, 1000, true, 603, 2000},
                                           FormatCase{"SevenOneRifx16BigEndian", Layout::sevenPointOne, Container::rifx,
                                                      16, SampleCoding::pcm, 0x63F, 777, false, 0, 1554},
                                           FormatCase{"SevenOneRifx64FloatFilm", Layout::sevenPointOne, Container::rifx,
                                                      64, SampleCoding::floatingPoint, 0, 100, true, 10, 800},
                                           FormatCase{"SevenOneBw64Float32", Layout::sevenPointOne, Container::bw64, 32,
                                                      SampleCoding::floatingPoint, 0x63F, 65537, false, 602, 262148}),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(SplitFixture, ReportsEachBlockThenOneMoreAfterPublishing) {
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(100000));
    const ExportCancellation cancellation;
    Recorder progress;
    (void)AudioSplitter::split(descriptor, Channel::smpte(), destination.path(), cancellation, progress.callback());
    EXPECT_EQ(progress.values, (std::vector<double>{0.65536, 1.0, 1.0}));
    EXPECT_EQ(std::filesystem::file_size(destination / "Mix_stems" / "Mix.LFE.wav"), 44U + 200000U);
}

TEST_F(SplitFixture, EmptyBextChunkIsNotCarriedOver) {
    auto builder = test::fiveOne(Container::riff, 16);
    builder.bext({}).audio(10);
    const AudioDescriptor descriptor = AudioSplitter::inspect(writeSource(builder));
    EXPECT_TRUE(descriptor.hasBroadcastMetadata);
    const ExportCancellation cancellation;
    const SplitResult result =
        AudioSplitter::split(descriptor, Channel::smpte(), destination.path(), cancellation, [](double) {});
    EXPECT_EQ(RiffFile::read(result.files[0]).find("bext"), nullptr);
}

TEST_F(SplitFixture, RefusesIncompleteOrRepeatedOrdersBeforeTouchingTheDisk) {
    using C = Channel;
    struct Case {
        Layout layout;
        std::vector<ChannelOrder> orders;  // none complete for the layout
        const char* channels;              // the count in the message
    };
    const std::vector<Case> cases{
        {Layout::fivePointOne,
         {
             {},
             {C::left, C::right, C::center, C::lfe, C::leftSurround},
             {C::left, C::right, C::center, C::lfe, C::leftSurround, C::leftSurround},
             {C::left, C::right, C::center, C::lfe, C::leftSurround, C::rightSurround, C::left},
             {C::left, C::right, C::center, C::lfe, C::leftSideSurround, C::rightSideSurround},
             {C::left, C::right},
         },
         "六"},
        {Layout::stereo,
         {{}, {C::left}, {C::left, C::left}, {C::left, C::center}, {C::left, C::right, C::center}, Channel::smpte()},
         "双"},
        {Layout::sevenPointOne,
         {
             {},
             Channel::smpte(),
             {C::left, C::right, C::center, C::lfe, C::leftSurround, C::rightSurround, C::leftRearSurround,
              C::rightRearSurround},
             {C::left, C::right, C::center, C::lfe, C::leftSideSurround, C::leftSideSurround, C::leftRearSurround,
              C::rightRearSurround},
         },
         "八"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.rawValue());
        const AudioDescriptor descriptor = AudioSplitter::inspect(writeSource(layoutSource(c.layout, 10)));
        ASSERT_EQ(descriptor.layout, c.layout);
        for (const ChannelOrder& order : c.orders) {
            SCOPED_TRACE(orderText(order));
            const ExportCancellation cancellation;
            EXPECT_EQ(failingSplit(descriptor, order, cancellation, [](double) {}),
                      told(Message::noOrder, {c.channels}));
        }
    }
}

TEST_F(SplitFixture, RefusesAMonoSourceBeforeTouchingTheSourceOrTheDisk) {
    auto builder = test::master(1, Container::riff, 16);
    builder.audio(10);
    AudioDescriptor descriptor = AudioSplitter::inspect(writeSource(builder));
    ASSERT_EQ(descriptor.layout, Layout::mono);
    descriptor.url = sources / "gone.wav";  // reading the source again would fail on the missing file
    for (const ChannelOrder& order : {ChannelOrder{Channel::center}, ChannelOrder{}, Channel::smpte()}) {
        SCOPED_TRACE(orderText(order));
        const ExportCancellation cancellation;
        const Told error = failingSplit(descriptor, order, cancellation, [](double) {});
        EXPECT_EQ(error, told(Message::monoSplit));
        EXPECT_EQ(error.code, "mono-split");
    }
}

TEST_F(SplitFixture, CancelBeforeStartFailsWithoutReinspecting) {
    AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(10));
    descriptor.url = sources / "gone.wav";  // re-inspection would fail on the missing file
    ExportCancellation cancellation;
    cancellation.cancel();
    EXPECT_EQ(failingSplit(descriptor, Channel::smpte(), cancellation, [](double) {}), told(Message::cancelled));
}

TEST_F(SplitFixture, CancelDuringAMiddleBlockOrAfterTheLastRemovesTheWorkFolder) {
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(4 * 65536));
    struct Case {
        const char* when;
        double at;  // cancel once progress reaches this
        std::size_t reportsExpected;
    };
    for (const Case& c : {Case{"middle block", 0.5, 2}, Case{"after the last block", 1.0, 4}}) {
        SCOPED_TRACE(c.when);
        ExportCancellation cancellation;
        std::size_t reports = 0;
        const Told error = failingSplit(descriptor, Channel::smpte(), cancellation, [&](double value) {
            ++reports;
            if (value >= c.at) {
                cancellation.cancel();
            }
        });
        EXPECT_EQ(error, told(Message::cancelled));
        EXPECT_EQ(reports, c.reportsExpected);
    }
}

TEST_F(SplitFixture, SourceTouchedSinceInspectionFailsBeforeAnyFolderIsMade) {
    const auto source = simpleSource(10);
    const AudioDescriptor descriptor = AudioSplitter::inspect(source);
    touchLater(source);
    const ExportCancellation cancellation;
    EXPECT_EQ(failingSplit(descriptor, Channel::smpte(), cancellation, [](double) {}), told(Message::sourceChanged));
}

TEST_F(SplitFixture, SourceRewrittenDuringTheExportFailsAndLeavesNothing) {
    const auto source = simpleSource(3 * 65536);
    const AudioDescriptor descriptor = AudioSplitter::inspect(source);
    const ExportCancellation cancellation;
    bool rewritten = false;
    const Told error = failingSplit(descriptor, Channel::smpte(), cancellation, [&](double) {
        if (!rewritten) {
            rewriteInPlace(source);
        }
        rewritten = true;
    });
    EXPECT_EQ(error, told(Message::sourceRewritten));
}

TEST_F(SplitFixture, UnusableDestinationsAreRefusedBeforeAnyWorkNamingOnlyTheDestination) {
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(10));
    test::writeFile(destination / "plain", test::ascii("keep"));
    std::filesystem::create_directory(destination / "locked");
    std::filesystem::permissions(destination / "locked", std::filesystem::perms(0555));
    SmallVolume readOnly(1024 * 1024);
    const bool haveReadOnly = readOnly.mounted() && readOnly.makeReadOnly();
    struct Case {
        const char* what;
        std::filesystem::path target;
        Message expected;
    };
    std::vector<Case> cases{
        {"a file", destination / "plain", Message::notAFolder},
        {"missing", destination / "missing", Message::missing},
        {"below a file", destination / "plain" / "sub", Message::notAFolder},
        {"without write permission", destination / "locked", Message::noPermission},
    };
    if (haveReadOnly) {
        cases.push_back({"on a read-only volume", readOnly.path(), Message::readOnly});
    }
    const auto before = test::snapshot(destination.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root's overrides, so that permissions count as they do for a user.
        const Told error = test::toldInChild([&] {
            if (!test::dropPermissionOverrides()) {
                throw std::runtime_error("cannot drop the permission overrides");
            }
            const ExportCancellation cancellation;
            (void)AudioSplitter::split(descriptor, Channel::smpte(), c.target, cancellation, [](double) {});
        });
        EXPECT_EQ(error, told(c.expected, FileRole::destination, c.target));
        EXPECT_NE(error.text.find(c.target.string()), std::string::npos) << error;
    }
    EXPECT_EQ(test::snapshot(destination.path()), before);
    if (haveReadOnly) {
        EXPECT_TRUE(std::filesystem::is_empty(readOnly.path()));
    }
    std::filesystem::permissions(destination / "locked", std::filesystem::perms(0755));
}

TEST_F(SplitFixture, TakenFolderNamesAreSkippedAndNeverReplaced) {
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(10));
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"an empty Mix_stems folder", [](const auto& d) { std::filesystem::create_directory(d / "Mix_stems"); },
         "Mix_stems (2)"},
        {"Mix_stems and Mix_stems (2)",
         [](const auto& d) {
             std::filesystem::create_directory(d / "Mix_stems");
             std::filesystem::create_directory(d / "Mix_stems (2)");
             test::writeFile(d / "Mix_stems (2)" / "Mix.L.wav", test::ascii("older export"));
         },
         "Mix_stems (3)"},
        {"a regular file named Mix_stems", [](const auto& d) { test::writeFile(d / "Mix_stems", test::ascii("x")); },
         "Mix_stems (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryDirectory target;
        c.prepare(target.path());
        const auto before = test::snapshot(target.path());
        const ExportCancellation cancellation;
        const SplitResult result =
            AudioSplitter::split(descriptor, Channel::smpte(), target.path(), cancellation, [](double) {});
        EXPECT_EQ(result.directory, target / c.expected);
        auto after = test::snapshot(target.path());
        for (const auto& [name, contents] : before) {
            EXPECT_EQ(after[name], contents) << name;
        }
        EXPECT_EQ(after.size(), before.size() + 7);  // the new folder and its six files
    }
}

TEST_F(SplitFixture, BaseNameDropsOnlyTheLastExtension) {
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(10, "Mix.wav.wav"));
    const ExportCancellation cancellation;
    const SplitResult result =
        AudioSplitter::split(descriptor, Channel::film(), destination.path(), cancellation, [](double) {});
    EXPECT_EQ(result.directory, destination / "Mix.wav_stems");
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(result.files[i], destination / "Mix.wav_stems" / ("Mix.wav." + channelNames[i] + ".wav"));
    }
}

TEST_F(SplitFixture, OutputLargerThanTheRiffLimitIsRefusedAtTheBoundary) {
    // 16-bit: one output holds audioBytes / channels bytes; with a 2-byte bext the allowance is reached
    // at a share of 4294967294 − 4096 − 2. The fixtures are sparse, so they cost no disk space.
    const std::int64_t limitShare = 4294967294LL - 4096 - 2;
    struct Case {
        Layout layout;
        std::int64_t share;
        bool refused;
    };
    for (const Case& c :
         {Case{Layout::fivePointOne, limitShare, false}, Case{Layout::fivePointOne, limitShare + 2, true},
          Case{Layout::stereo, limitShare, false}, Case{Layout::stereo, limitShare + 2, true},
          Case{Layout::sevenPointOne, limitShare, false}, Case{Layout::sevenPointOne, limitShare + 2, true}}) {
        SCOPED_TRACE(std::string(c.layout.rawValue()) + " " + std::to_string(c.share));
        const std::int64_t channels = c.layout.channelCount();
        const std::int64_t audioBytes = c.share * channels;
        ASSERT_EQ(audioBytes % (channels * 2), 0);
        auto builder = test::master(c.layout.channelCount(), Container::rf64, 16);
        builder.bext({1, 2}).silence(static_cast<std::uint64_t>(audioBytes), true);
        const AudioDescriptor descriptor = AudioSplitter::inspect(writeSource(builder, "Long.wav"));
        ASSERT_EQ(descriptor.audioBytes, audioBytes);
        const std::optional<ChannelOrder> order = c.layout.presetOrder(OrderPreset::smpte);
        ASSERT_TRUE(order);
        // An export that passed the size test is stopped after its first block.
        ExportCancellation cancellation;
        const Told error = failingSplit(descriptor, *order, cancellation, [&](double) { cancellation.cancel(); });
        if (c.refused) {
            EXPECT_EQ(error, told(Message::outputTooLong));
        } else {
            // Past the size test: stopped after the first block, or by the space test on a small disk.
            EXPECT_TRUE(error == told(Message::cancelled) || error.code == messageCode(Message::noSpace)) << error;
        }
        std::filesystem::remove(sources / "Long.wav");
    }
}

TEST_F(SplitFixture, ARateWhoseMonoFilesCouldNotStateItsByteRateIsRefusedBeforeAnyWork) {
    struct Case {
        std::uint32_t rate;
        int bits;
        bool fits;  // rate × bytes a sample ≤ 2^32 − 1, the largest byte rate a header holds
    };
    for (const Case& c : {Case{2147483647, 16, true}, Case{2147483648U, 16, false}, Case{4294967295U, 16, false},
                          Case{1431655765, 24, true}, Case{1431655766, 24, false}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.bits) + "-bit");
        test::WaveBuilder builder;
        builder.fmtExtensible(6, c.rate, c.bits, 0x3F).audio(10);
        const AudioDescriptor descriptor = AudioSplitter::inspect(writeSource(builder));
        TemporaryDirectory target;
        const ExportCancellation cancellation;
        try {
            const SplitResult result =
                AudioSplitter::split(descriptor, Channel::smpte(), target.path(), cancellation, [](double) {});
            EXPECT_TRUE(c.fits);
            const test::RiffFile mono = test::RiffFile::read(result.files.front());
            const test::RiffChunk* format = mono.find("fmt ");
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(mono.u32(format->offset + 4), c.rate);
            EXPECT_EQ(mono.u32(format->offset + 8), c.rate * static_cast<std::uint32_t>(c.bits / 8));
        } catch (const SplitError& error) {
            EXPECT_FALSE(c.fits) << error.errorDescription();
            EXPECT_EQ(error.code(), "output-rate-out-of-range");
            EXPECT_EQ(told(error), told(Message::outputRateOutOfRange, {std::to_string(c.rate)}));
            EXPECT_TRUE(std::filesystem::is_empty(target.path()));
        }
        std::filesystem::remove(sources / "Mix.wav");
    }
}

TEST_F(SplitFixture, TooLittleFreeSpaceNamesTheSampleBytesAndLeavesNothing) {
    SmallVolume volume(2 * 1024 * 1024);
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(100000));  // 1.2 MB of samples
    const ExportCancellation cancellation;
    try {
        (void)AudioSplitter::split(descriptor, Channel::smpte(), volume.path(), cancellation, [](double) {});
        ADD_FAILURE() << "the split succeeded";
    } catch (const SplitError& error) {
        EXPECT_EQ(descriptor.audioBytes, 1200000);
        EXPECT_EQ(told(error), told(Message::noSpace, {"1.2 MB", volume.path().string()}));
    }
    EXPECT_TRUE(std::filesystem::is_empty(volume.path()));
}

TEST_F(SplitFixture, FreeSpaceOfExactlyTheSamplesPlusOneMebibytePasses) {
    // 102400 16-bit frames are 1,228,800 sample bytes; with the 1 MiB margin that is 556 whole pages,
    // so a tmpfs of that size reports exactly the space needed. One frame more is 12 bytes too many.
    constexpr std::uint64_t pages = (1228800 + 1048576) / 4096;
    static_assert(pages * 4096 == 1228800 + 1048576);
    struct Case {
        std::uint32_t frames;
        bool fits;
    };
    for (const Case& c : {Case{102400, true}, Case{102401, false}}) {
        SCOPED_TRACE(c.frames);
        SmallVolume volume(pages * 4096);
        if (!volume.mounted()) {
            GTEST_SKIP() << volume.reason();
        }
        ASSERT_EQ(fileops::availableCapacity(volume.path()), std::int64_t{pages * 4096});
        const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(c.frames));
        const ExportCancellation cancellation;
        try {
            const SplitResult result =
                AudioSplitter::split(descriptor, Channel::smpte(), volume.path(), cancellation, [](double) {});
            EXPECT_TRUE(c.fits);
            EXPECT_EQ(result.directory, volume.path() / "Mix_stems");
        } catch (const SplitError& error) {
            EXPECT_FALSE(c.fits) << error.errorDescription();
            EXPECT_EQ(told(error), told(Message::noSpace, {"1.2 MB", volume.path().string()}));
        }
        std::filesystem::remove(sources / "Mix.wav");
    }
}

TEST_F(SplitFixture, FreeSpaceMustHoldEveryOutputsBextCopyToo) {
    // 102400 16-bit frames: 1,228,800 sample bytes in 5.1, 409,600 in stereo and 1,638,400 in 7.1;
    // each output also carries the 4096-byte bext, so a volume one copy short is refused.
    struct Case {
        Layout layout;
        std::uint64_t volumeBytes;
        bool fits;
        const char* needed;
    };
    for (const Case& c : {Case{Layout::fivePointOne, 1228800 + 1048576, false, "1.3 MB"},
                          Case{Layout::fivePointOne, 1228800 + 6 * 4096 + 1048576, true, ""},
                          Case{Layout::stereo, 409600 + 4096 + 1048576, false, "418 KB"},
                          Case{Layout::stereo, 409600 + 2 * 4096 + 1048576, true, ""},
                          Case{Layout::sevenPointOne, 1638400 + 7 * 4096 + 1048576, false, "1.7 MB"},
                          Case{Layout::sevenPointOne, 1638400 + 8 * 4096 + 1048576, true, ""}}) {
        SCOPED_TRACE(std::string(c.layout.rawValue()) + " " + std::to_string(c.volumeBytes));
        SmallVolume volume(c.volumeBytes);
        if (!volume.mounted()) {
            GTEST_SKIP() << volume.reason();
        }
        auto builder = test::master(c.layout.channelCount(), Container::riff, 16);
        builder.bext(test::Bytes(4096, 7)).audio(102400);
        const AudioDescriptor descriptor = AudioSplitter::inspect(writeSource(builder));
        const std::optional<ChannelOrder> order = c.layout.presetOrder(OrderPreset::smpte);
        ASSERT_TRUE(order);
        const ExportCancellation cancellation;
        try {
            const SplitResult result =
                AudioSplitter::split(descriptor, *order, volume.path(), cancellation, [](double) {});
            EXPECT_TRUE(c.fits);
            EXPECT_EQ(result.directory, volume / "Mix_stems");
        } catch (const SplitError& error) {
            EXPECT_FALSE(c.fits) << error.errorDescription();
            EXPECT_EQ(told(error), told(Message::noSpace, {c.needed, volume.path().string()}));
            EXPECT_EQ(error.code(), "no-space");
            EXPECT_TRUE(std::filesystem::is_empty(volume.path()));
        }
        std::filesystem::remove(sources / "Mix.wav");
    }
}

TEST_F(SplitFixture, ADiskThatFillsUpBeforeTheHeadersAreWrittenIsNamedAsFull) {
    // The headers are written last, into pages that nothing has touched yet (the 64 KiB bext makes
    // them several pages long); the test takes the last free page once every sample is written.
    SmallVolume volume(2 * 1024 * 1024);
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    auto builder = test::fiveOne(Container::riff, 16);
    builder.bext(test::Bytes(65536, 3)).audio(1000);
    const AudioDescriptor descriptor = AudioSplitter::inspect(writeSource(builder));
    const ExportCancellation cancellation;
    bool filled = false;
    try {
        (void)AudioSplitter::split(descriptor, Channel::smpte(), volume.path(), cancellation, [&](double) {
            if (!filled) {
                test::fillVolume(volume / "filler");
            }
            filled = true;
        });
        ADD_FAILURE() << "the split succeeded";
    } catch (const PlatformError& error) {
        EXPECT_EQ(told(error), told(Message::diskFull, FileRole::destination, volume.path()));
        EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    }
    EXPECT_TRUE(filled);
    std::filesystem::remove(volume / "filler");
    EXPECT_TRUE(std::filesystem::is_empty(volume.path()));
}

TEST_F(SplitFixture, ExportsRunningSideBySideReserveTheirSpaceFromEachOther) {
    // Each 4 MB export fits the 8 MiB volume alone, with its 1 MiB margin; two do not.
    SmallVolume volume(8 * 1024 * 1024);
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const AudioDescriptor first = AudioSplitter::inspect(simpleSource(333334, "First.wav"));
    const AudioDescriptor second = AudioSplitter::inspect(simpleSource(333334, "Second.wav"));
    std::mutex mutex;
    std::condition_variable changed;
    bool firstRunning = false;
    bool secondTried = false;
    std::string firstOutcome;
    std::thread running([&] {
        const ExportCancellation cancellation;
        try {
            (void)AudioSplitter::split(first, Channel::smpte(), volume.path(), cancellation, [&](double) {
                std::unique_lock lock(mutex);
                firstRunning = true;
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(60), [&] { return secondTried; });
            });
            firstOutcome = "succeeded";
        } catch (const std::exception& error) {
            firstOutcome = error.what();
        }
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return firstRunning; }));
    }
    const Told secondOutcome = test::toldBy([&] {
        const ExportCancellation cancellation;
        (void)AudioSplitter::split(second, Channel::smpte(), volume.path(), cancellation, [](double) {});
    });
    {
        const std::lock_guard lock(mutex);
        secondTried = true;
    }
    changed.notify_all();
    running.join();
    EXPECT_EQ(secondOutcome, told(Message::noSpace, {"4 MB", volume.path().string()}));
    EXPECT_EQ(firstOutcome, "succeeded");
    EXPECT_TRUE(std::filesystem::is_directory(volume / "First_stems"));
    EXPECT_FALSE(std::filesystem::exists(volume / "Second_stems"));
}

TEST_F(SplitFixture, NamesTooLongForTheDestinationAreRefusedBeforeAnyWork) {
    // NAME_MAX is 255 bytes here: "<base>_stems (9999)" and "<base>.LFE.wav" must fit, so a base
    // name of 242 bytes is the longest that exports again and again. No layout's label is longer.
    struct Case {
        std::size_t baseBytes;
        bool refused;
    };
    for (const Channel channel : Channel::allCases()) {
        EXPECT_LE(channel.rawValue().size(), detail::longestChannelName) << channel.rawValue();
    }
    for (const Case& c : {Case{242, false}, Case{243, true}, Case{246, true}, Case{248, true}}) {
        SCOPED_TRACE(c.baseBytes);
        const TemporaryDirectory target;
        const auto source = simpleSource(10, std::string(c.baseBytes, 'n') + ".wav");
        const AudioDescriptor descriptor = AudioSplitter::inspect(source);
        for (const char* suffix : {"", " (2)"}) {
            const ExportCancellation cancellation;
            try {
                const SplitResult result =
                    AudioSplitter::split(descriptor, Channel::smpte(), target.path(), cancellation, [](double) {});
                EXPECT_FALSE(c.refused);
                EXPECT_EQ(result.directory, target / (std::string(c.baseBytes, 'n') + "_stems" + suffix));
            } catch (const SplitError& error) {
                EXPECT_TRUE(c.refused) << error.errorDescription();
                EXPECT_EQ(told(error), told(Message::outputNameTooLong, {"255", source.string()}));
                EXPECT_EQ(error.code(), "output-name-too-long");
            }
        }
        if (c.refused) {
            EXPECT_TRUE(std::filesystem::is_empty(target.path()));
        }
        std::filesystem::remove(source);
    }
}

TEST_F(SplitFixture, ADestinationPathWithNoRoomForTheOutputsIsRefusedBeforeAnyWork) {
    // A destination whose own path fits PATH_MAX (4096 bytes with its NUL) but not with the work
    // folder and an output file below it.
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(10));
    std::filesystem::path deep = destination.path();
    while (deep.native().size() + 251 < 4000) {
        deep /= std::string(250, 'd');
        std::filesystem::create_directory(deep);
    }
    ASSERT_LT(deep.native().size(), 4000U);
    ASSERT_GT(deep.native().size() + 1 + 45 + 1 + 11 + 1, 4096U - 250);
    while (deep.native().size() + 1 + 45 + 1 + 11 + 1 <= 4096) {
        deep /= std::string(std::min<std::size_t>(250, 4096 - deep.native().size() - 2), 'e');
        std::filesystem::create_directory(deep);
    }
    const ExportCancellation cancellation;
    try {
        (void)AudioSplitter::split(descriptor, Channel::smpte(), deep, cancellation, [](double) {});
        ADD_FAILURE() << "the split succeeded";
    } catch (const SplitError& error) {
        EXPECT_EQ(told(error), told(Message::outputPathTooLong, {deep.string()}));
        EXPECT_EQ(error.code(), "output-path-too-long");
    }
    EXPECT_TRUE(std::filesystem::is_empty(deep));
}

TEST_F(SplitFixture, WritesCutShortByTheFileSizeLimitFailAndLeaveNothing) {
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(100000));
    test::writeFile(destination / "existing.txt", test::ascii("keep"));
    const auto before = test::snapshot(destination.path());
    const Told message = test::toldUnderFileSizeLimit(100000, [&] {
        const ExportCancellation cancellation;
        (void)AudioSplitter::split(descriptor, Channel::smpte(), destination.path(), cancellation, [](double) {});
    });
    EXPECT_EQ(message, told(Message::fileTooLarge, FileRole::destination, destination.path()));
    EXPECT_TRUE(test::hiddenExportFolders(destination.path()).empty());
    EXPECT_EQ(test::snapshot(destination.path()), before);
}

TEST_F(SplitFixture, ADiskThatFillsUpWhileTheSamplesAreWrittenIsToldAsAFullDiskAtTheDestination) {
    // The volume fills once the first of four blocks is written: the next writes come back short.
    SmallVolume volume(4 * 1024 * 1024);
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(200000));
    const ExportCancellation cancellation;
    bool filled = false;
    try {
        (void)AudioSplitter::split(descriptor, Channel::smpte(), volume.path(), cancellation, [&](double done) {
            if (!filled) {
                EXPECT_LT(done, 0.5);
                test::fillVolume(volume / "filler");
            }
            filled = true;
        });
        ADD_FAILURE() << "the split succeeded";
    } catch (const PlatformError& error) {
        EXPECT_EQ(told(error), told(Message::diskFull, FileRole::destination, volume.path()));
        EXPECT_EQ(error.messageCode(), "disk-full");
    }
    EXPECT_TRUE(filled);
    std::filesystem::remove(volume / "filler");
    EXPECT_TRUE(std::filesystem::is_empty(volume.path()));
}

TEST_F(SplitFixture, AFailedFlushOfTheDestinationAfterPublishingLeavesNothingBehind) {
    // A drop box (write and search, no read): the work folder can be made and moved into place, but
    // the destination cannot be opened to flush the new name, so the export cannot promise it.
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(1000));
    const auto dropBox = destination / "drop";
    std::filesystem::create_directory(dropBox);
    std::filesystem::permissions(dropBox, std::filesystem::perms(0333));
    const std::string outcome = test::outcomeInChild([&] {
        if (!test::dropPermissionOverrides()) {
            throw std::runtime_error("cannot drop the permission overrides");
        }
        const ExportCancellation cancellation;
        (void)AudioSplitter::split(descriptor, Channel::smpte(), dropBox, cancellation, [](double) {});
    });
    std::filesystem::permissions(dropBox, std::filesystem::perms(0755));
    EXPECT_NE(outcome, "succeeded");
    EXPECT_NE(outcome, "cannot drop the permission overrides");
    EXPECT_TRUE(std::filesystem::is_empty(dropBox)) << outcome;
}

/// Six output paths for the writer alone, in L R C LFE LS RS order.
std::vector<std::filesystem::path> writerPaths(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    for (const std::string& name : channelNames) {
        paths.push_back(folder / ("Mix." + name + ".wav"));
    }
    return paths;
}

Told writerFailure(const AudioDescriptor& descriptor, const std::vector<std::filesystem::path>& paths,
                   const ExportCancellation& cancellation) {
    return test::toldBy([&] { detail::exportPCM(descriptor, Channel::smpte(), paths, cancellation, [](double) {}); });
}

TEST_F(SplitFixture, WriterCancelledBeforeTheFirstBlockLeavesSixFilesWithoutSamples) {
    const AudioDescriptor descriptor = AudioSplitter::inspect(simpleSource(1000));
    const auto paths = writerPaths(destination.path());
    ExportCancellation cancellation;
    cancellation.cancel();
    EXPECT_EQ(writerFailure(descriptor, paths, cancellation), told(Message::cancelled));
    for (const auto& path : paths) {
        SCOPED_TRACE(path.filename().string());
        ASSERT_TRUE(std::filesystem::exists(path));
        const RiffFile wave = RiffFile::read(path);
        ASSERT_NE(wave.find("data"), nullptr);
        EXPECT_EQ(wave.find("data")->size, 0U);
    }
}

TEST_F(SplitFixture, SourceCutShortDuringTheExportFailsOnTheEmptyReadAndLeavesNothing) {
    const auto source = simpleSource(3 * 65536);
    const AudioDescriptor descriptor = AudioSplitter::inspect(source);
    ASSERT_EQ(descriptor.audioBytes, 3 * 65536 * 12);
    const auto header = std::filesystem::file_size(source) - 3 * 65536 * 12;
    const ExportCancellation cancellation;
    bool cut = false;
    const Told error = failingSplit(descriptor, Channel::smpte(), cancellation, [&](double) {
        // From now on the file ends after its first block: the next read returns no bytes.
        if (!cut) {
            std::filesystem::resize_file(source, header + 65536 * 12);
        }
        cut = true;
    });
    EXPECT_EQ(error, told(Message::incompleteRead));
}

TEST_F(SplitFixture, ResultListsFilesInChannelOrderWhateverTheInputOrder) {
    for (const Layout layout : {Layout::fivePointOne, Layout::stereo, Layout::sevenPointOne}) {
        SCOPED_TRACE(layout.rawValue());
        const TemporaryDirectory target;
        const AudioDescriptor descriptor = AudioSplitter::inspect(writeSource(layoutSource(layout, 5)));
        const ChannelOrder reversed(layout.channels().rbegin(), layout.channels().rend());
        const ExportCancellation cancellation;
        const SplitResult result =
            AudioSplitter::split(descriptor, reversed, target.path(), cancellation, [](double) {});
        const std::vector<std::string> labels = labelsOf(layout);
        ASSERT_EQ(result.files.size(), labels.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(result.files[i].filename(), "Mix." + labels[i] + ".wav");
            EXPECT_EQ(RiffFile::read(result.files[i]).payload(*RiffFile::read(result.files[i]).find("data")),
                      expectedChannel(layout, i, reversed, 2, 5, false));
        }
    }
}

}  // namespace
}  // namespace falbrin
