// SPDX-License-Identifier: MIT
// The standards figures of the whole-file analysis: read once with the radar, mapped to channels
// through the order, independent of the thread count, and on a file written by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Process.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/Layout.hpp"

namespace {

using namespace falbrin;
using falbrin::test::Container;
using falbrin::test::SampleCoding;
using falbrin::test::TemporaryDirectory;

constexpr auto never = [] { return false; };
constexpr auto ignore = [](int) {};

/// Six 16-bit channels; interleaved position c holds a sine of 1000 + 100 c Hz and `amplitude[c]`.
test::Bytes frames(long long count, double rate, const std::array<double, 6>& amplitude) {
    test::Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(count) * 12);
    for (long long n = 0; n < count; ++n) {
        for (std::size_t c = 0; c < 6; ++c) {
            const double value = amplitude[c] * std::sin(2 * M_PI * (1000.0 + 100.0 * static_cast<double>(c)) *
                                                         static_cast<double>(n) / rate);
            const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767)));
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(s >> 8));
        }
    }
    return bytes;
}

bool sameBits(const std::optional<float>& a, const std::optional<float>& b) {
    return a.has_value() == b.has_value() &&
           (!a || std::bit_cast<std::uint32_t>(*a) == std::bit_cast<std::uint32_t>(*b));
}

TEST(FileRadarStandards, PeaksFollowTheChannelOrderAndSilentChannelsHaveNone) {
    const TemporaryDirectory dir;
    // Film order L C R LS RS LFE: the tones stand at L (-6 dBFS), C (-12) and LFE (-3); R, LS, RS silent.
    auto builder = test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0x3F, 48000);
    builder.data(frames(48000 * 5, 48000,
                        {std::pow(10, -6 / 20.0), std::pow(10, -12 / 20.0), 0, 0, 0, std::pow(10, -3 / 20.0)}));
    builder.writeTo(dir / "film.wav");
    const AudioDescriptor descriptor = AudioSplitter::inspect(dir / "film.wav");
    const FileRadar radar = FileRadar::analyse(descriptor, Channel::film(), never, ignore);
    const StandardsFigures& s = radar.standards;
    const auto& ch = s.channels;
    ASSERT_EQ(ch[0].channel, Channel::left);
    ASSERT_EQ(ch[3].channel, Channel::lfe);
    ASSERT_EQ(ch[5].channel, Channel::rightSurround);
    EXPECT_NEAR(*ch[0].samplePeak, -6, 0.01);
    EXPECT_NEAR(*ch[2].samplePeak, -12, 0.01);
    EXPECT_NEAR(*ch[3].samplePeak, -3, 0.01);
    EXPECT_NEAR(*ch[3].truePeak, -3, 0.05);
    for (const std::size_t silent : {1u, 4u, 5u}) {
        EXPECT_FALSE(ch[silent].truePeak.has_value()) << silent;
        EXPECT_FALSE(ch[silent].samplePeak.has_value()) << silent;
    }
    // The LFE is the loudest channel for the peaks, but is not measured for the loudness.
    EXPECT_NEAR(*s.truePeak, -3, 0.05);
    EXPECT_NEAR(*s.samplePeak, -3, 0.01);
    const double expected = 10 * std::log10(std::pow(10, (-6 - 3.0103) / 10) + std::pow(10, (-12 - 3.0103) / 10));
    EXPECT_NEAR(*s.integrated, expected, 0.1);
    EXPECT_NEAR(*s.momentaryMax, expected, 0.1);
    EXPECT_NEAR(*s.shortTermMax, expected, 0.1);
    EXPECT_NEAR(*s.range, 0, 0.1);
    // The largest true peak is the LFE's, sixth in the file and fourth in the listing.
    EXPECT_EQ(s.truePeakChannel, Channel::lfe);
    ASSERT_TRUE(s.truePeakAt);
    EXPECT_GE(*s.truePeakAt, 0);
    EXPECT_LE(*s.truePeakAt, 5);
    // The log: a tick every 100 ms, the last one's integrated loudness the file's, the loudest its true peak.
    ASSERT_EQ(s.timeline.size(), 50u);
    EXPECT_DOUBLE_EQ(s.timeline.back().time, 5.0);
    EXPECT_FALSE(s.timeline[2].momentary || s.timeline[2].integrated);
    EXPECT_NEAR(*s.timeline[20].momentary, expected, 0.1);
    EXPECT_FALSE(s.timeline[28].shortTerm);
    EXPECT_NEAR(*s.timeline[29].shortTerm, expected, 0.1);
    EXPECT_TRUE(sameBits(s.timeline.back().integrated, s.integrated));
    float loudest = -1000;
    for (const LoudnessTick& tick : s.timeline) {
        loudest = std::max(loudest, tick.truePeak.value_or(-1000));
    }
    EXPECT_EQ(loudest, *s.truePeak);
}

/// `channels` 16-bit channels of a 1 kHz sine; interleaved position c has amplitude `amplitude[c]`.
test::Bytes tones(long long count, double rate, const std::vector<double>& amplitude) {
    test::Bytes bytes;
    for (long long n = 0; n < count; ++n) {
        const double phase = std::sin(2 * M_PI * 1000.0 * static_cast<double>(n) / rate);
        for (const double a : amplitude) {
            const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(a * phase * 32767)));
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(s >> 8));
        }
    }
    return bytes;
}

TEST(FileRadarStandards, EveryLayoutWeighsItsChannelsByWhereTheyStandAndListsTheirPeaks) {
    struct Case {
        std::string name;
        Layout layout;
        OrderPreset preset;
        std::vector<double> levels;  // dBFS of the 1 kHz tone at each interleaved position; NaN: silent
        double loudness;             // LUFS: a 1 kHz tone reads its level -3.01, +1.5 dB at +-60..120 degrees
    };
    const double silent = std::nan("");
    const double surround = 10 * std::log10(1.41);
    const std::vector<Case> cases{
        {"mono", Layout::mono, OrderPreset::automatic, {-20}, -23.01},
        {"stereo",
         Layout::stereo,
         OrderPreset::automatic,
         {-20, -26},
         10 * std::log10(std::pow(10, -2.301) + std::pow(10, -2.901))},
        // The mask's order L R C LFE LRS RRS LSS RSS: a side surround counts +1.5 dB, a rear one does not.
        {"7.1 side",
         Layout::sevenPointOne,
         OrderPreset::smpte,
         {silent, silent, silent, -3, silent, silent, -20, silent},
         -23.01 + surround},
        {"7.1 rear",
         Layout::sevenPointOne,
         OrderPreset::smpte,
         {silent, silent, silent, silent, -20, silent, silent, silent},
         -23.01},
        // Film order L C R LSS RSS LRS RRS LFE.
        {"7.1 film",
         Layout::sevenPointOne,
         OrderPreset::film,
         {silent, -20, silent, silent, -20, silent, silent, -10},
         10 * std::log10(std::pow(10, -2.301) + std::pow(10, (-23.01 + surround) / 10))},
    };
    for (const Case& c : cases) {
        const TemporaryDirectory dir;
        std::vector<double> amplitude;
        for (const double level : c.levels) {
            amplitude.push_back(std::isnan(level) ? 0 : std::pow(10, level / 20));
        }
        test::WaveBuilder builder;
        builder.fmt(c.layout.channelCount(), 48000, 16).data(tones(48000 * 4, 48000, amplitude));
        builder.writeTo(dir / "tone.wav");
        const AudioDescriptor descriptor = AudioSplitter::inspect(dir / "tone.wav");
        ASSERT_EQ(descriptor.layout, c.layout) << c.name;
        const std::optional<ChannelOrder> order = c.layout.orderFor(c.preset, descriptor.detectedOrder);
        ASSERT_TRUE(order) << c.name;
        const StandardsFigures s = FileRadar::analyse(descriptor, *order, never, ignore).standards;
        ASSERT_EQ(s.channels.size(), c.levels.size()) << c.name;
        for (std::size_t k = 0; k < s.channels.size(); ++k) {
            const Channel channel = c.layout.channels()[k];
            EXPECT_EQ(s.channels[k].channel, channel) << c.name << " " << k;
            const double level =
                c.levels[static_cast<std::size_t>(std::ranges::find(*order, channel) - order->begin())];
            if (std::isnan(level)) {
                EXPECT_FALSE(s.channels[k].samplePeak.has_value()) << c.name << " " << channel.rawValue();
            } else {
                ASSERT_TRUE(s.channels[k].samplePeak.has_value()) << c.name << " " << channel.rawValue();
                EXPECT_NEAR(*s.channels[k].samplePeak, level, 0.01) << c.name << " " << channel.rawValue();
                EXPECT_NEAR(*s.channels[k].truePeak, level, 0.05) << c.name << " " << channel.rawValue();
            }
        }
        ASSERT_TRUE(s.integrated) << c.name;
        EXPECT_NEAR(*s.integrated, c.loudness, 0.05) << c.name;
    }
}

TEST(FileRadarStandards, EveryThreadCountGivesTheSameRecordWithOrWithoutTheLog) {
    const TemporaryDirectory dir;
    auto builder = test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0x3F, 44100);
    test::Bytes data = frames(44100 * 3, 44100, {0.5, 0.25, 0.1, 0.9, 0.05, 0.3});
    const test::Bytes quieter = frames(44100 * 3, 44100, {0.05, 0.02, 0.01, 0.9, 0.005, 0.03});
    data.insert(data.end(), quieter.begin(), quieter.end());
    builder.data(data);
    builder.writeTo(dir / "two-levels.wav");
    const AudioDescriptor descriptor = AudioSplitter::inspect(dir / "two-levels.wav");
    const FileRadar one = FileRadar::analyse(descriptor, Channel::smpte(), never, ignore, 1);
    ASSERT_TRUE(one.standards.range.has_value());
    ASSERT_EQ(one.standards.timeline.size(), 60u);
    const std::pair<int, LoudnessLog> runs[] = {
        {2, LoudnessLog::kept}, {3, LoudnessLog::kept},    {7, LoudnessLog::kept},   {12, LoudnessLog::kept},
        {0, LoudnessLog::kept}, {1, LoudnessLog::skipped}, {7, LoudnessLog::skipped}};
    for (const auto& [threads, log] : runs) {
        const FileRadar many = FileRadar::analyse(descriptor, Channel::smpte(), never, ignore, threads, log);
        EXPECT_EQ(std::memcmp(one.columns.data(), many.columns.data(), sizeof one.columns), 0) << threads;
        EXPECT_TRUE(sameBits(one.integrated, many.integrated)) << threads;
        EXPECT_TRUE(sameBits(one.range, many.range)) << threads;
        EXPECT_TRUE(sameBits(one.momentary, many.momentary)) << threads;
        const StandardsFigures& a = one.standards;
        const StandardsFigures& b = many.standards;
        EXPECT_TRUE(sameBits(a.integrated, b.integrated) && sameBits(a.range, b.range) &&
                    sameBits(a.momentaryMax, b.momentaryMax) && sameBits(a.shortTermMax, b.shortTermMax) &&
                    sameBits(a.truePeak, b.truePeak) && sameBits(a.samplePeak, b.samplePeak) &&
                    a.momentaryMaxAt == b.momentaryMaxAt && a.shortTermMaxAt == b.shortTermMaxAt)
            << threads;
        EXPECT_TRUE(a.truePeakAt == b.truePeakAt && a.truePeakChannel == b.truePeakChannel) << threads;
        ASSERT_EQ(log == LoudnessLog::kept ? a.timeline.size() : 0, b.timeline.size()) << threads;
        for (std::size_t k = 0; k < b.timeline.size(); ++k) {
            const LoudnessTick& x = a.timeline[k];
            const LoudnessTick& y = b.timeline[k];
            EXPECT_TRUE(x.time == y.time && sameBits(x.momentary, y.momentary) && sameBits(x.shortTerm, y.shortTerm) &&
                        sameBits(x.integrated, y.integrated) && sameBits(x.truePeak, y.truePeak))
                << threads << " tick " << k;
        }
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_TRUE(sameBits(a.channels[k].truePeak, b.channels[k].truePeak)) << threads << " " << k;
            EXPECT_TRUE(sameBits(a.channels[k].samplePeak, b.channels[k].samplePeak)) << threads << " " << k;
        }
    }
}

TEST(FileRadarStandards, AFileWrittenByFfmpegReadsItsTonesLevel) {
    // ffmpeg's sine source peaks at 1/8 of full scale (-18.06 dBFS); 24-bit, on the right channel only.
    const TemporaryDirectory dir;
    const auto path = dir / "ffmpeg.wav";
    const auto result = test::runProcess({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "sine=frequency=997:sample_rate=48000:duration=8", "-af",
                                          "pan=5.1|FL=0*c0|FR=c0|FC=0*c0|LFE=0*c0|BL=0*c0|BR=0*c0", "-c:a", "pcm_s24le",
                                          path.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const AudioDescriptor descriptor = AudioSplitter::inspect(path);
    const FileRadar radar = FileRadar::analyse(descriptor, Channel::smpte(), never, ignore);
    const double peak = 20 * std::log10(1.0 / 8);
    EXPECT_NEAR(*radar.standards.channels[1].samplePeak, peak, 0.01);
    EXPECT_NEAR(*radar.standards.channels[1].truePeak, peak, 0.05);
    EXPECT_NEAR(*radar.standards.integrated, peak - 3.01, 0.1);
    EXPECT_FALSE(radar.standards.channels[0].truePeak.has_value());
}

TEST(FileRadarStandards, DigitalSilenceHasNoFigures) {
    const TemporaryDirectory dir;
    auto builder = test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0x3F, 48000);
    builder.data(test::Bytes(static_cast<std::size_t>(48000 * 4 * 12), 0));
    builder.writeTo(dir / "silence.wav");
    const FileRadar radar =
        FileRadar::analyse(AudioSplitter::inspect(dir / "silence.wav"), Channel::smpte(), never, ignore);
    const StandardsFigures& s = radar.standards;
    EXPECT_FALSE(s.integrated || s.range || s.momentaryMax || s.shortTermMax || s.truePeak || s.samplePeak);
    EXPECT_FALSE(s.momentaryMaxAt || s.shortTermMaxAt || s.truePeakAt || s.truePeakChannel);
    ASSERT_EQ(s.timeline.size(), 40u);
    for (const LoudnessTick& tick : s.timeline) {
        EXPECT_FALSE(tick.momentary || tick.shortTerm || tick.integrated || tick.truePeak) << tick.time;
    }
    EXPECT_EQ(radar.momentary, -100.0f);  // the radar's own floor is unchanged
}

}  // namespace
