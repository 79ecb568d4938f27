// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Process.hpp"
#include "RecordingCanvas.hpp"
#include "Told.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"
#include "falbrin/core/FileRadar.hpp"
#include "falbrin/core/SplitError.hpp"

namespace {

using namespace falbrin;
using falbrin::test::Container;
using falbrin::test::SampleCoding;
using falbrin::test::TemporaryDirectory;

constexpr auto never = [] { return false; };
constexpr auto ignore = [](int) {};
const test::Told cancelled = test::told(Message::analysisCancelled);

/// Runs a peer tool found on PATH; fails the test loudly when it is missing or fails.
void runTool(const std::vector<std::string>& argv) {
    test::ProcessResult result;
    ASSERT_NO_THROW(result = test::runProcess(argv)) << argv[0] << " is not on PATH";
    ASSERT_EQ(result.exitStatus, 0) << argv[0] << " failed: " << result.err;
}

/// A six-channel 16-bit file whose samples are a 997 Hz sine of `amplitude` at interleaved position `slot`.
test::Bytes sineFrames(long long frames, double rate, int slot, double amplitude) {
    test::Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(frames) * 12);
    for (long long n = 0; n < frames; ++n) {
        const double value = amplitude * std::sin(2 * M_PI * 997 * static_cast<double>(n) / rate);
        const auto sample = static_cast<std::int16_t>(std::lround(value * 32767));
        for (int c = 0; c < 6; ++c) {
            const auto s = static_cast<std::uint16_t>(c == slot ? sample : 0);
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(s >> 8));
        }
    }
    return bytes;
}

AudioDescriptor writeAndInspect(const std::filesystem::path& path, const test::WaveBuilder& builder) {
    builder.writeTo(path);
    return AudioSplitter::inspect(path);
}

AudioDescriptor sineFile(const TemporaryDirectory& dir, double seconds, int slot, std::uint32_t rate = 48000) {
    const auto frames = static_cast<long long>(std::llround(seconds * rate));
    auto builder = test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0x3F, rate);
    builder.data(sineFrames(frames, rate, slot, 1.0));
    return writeAndInspect(dir / "sine.wav", builder);
}

AudioDescriptor silentFile(const TemporaryDirectory& dir, long long frames, std::uint32_t rate = 48000) {
    auto builder = test::fiveOne(Container::riff, 16, SampleCoding::pcm, 0x3F, rate);
    builder.silence(static_cast<std::uint64_t>(frames) * 12);
    return writeAndInspect(dir / "silence.wav", builder);
}

test::Told messageOf(const std::function<void()>& f) { return test::toldBy(f); }

// ---- Refusals before any file access ---------------------------------------------------------------

struct RefusalCase {
    const char* what;
    ChannelOrder order;
    double rate;
    test::Told message;
};

class AnalyseRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AnalyseRefusals, ComeBeforeFileAccessAndCancellation) {
    const RefusalCase& c = GetParam();
    AudioDescriptor d;
    d.url = "/nonexistent/never-opened.wav";
    d.sampleRate = c.rate;
    d.frames = 1000;
    d.bytesPerSample = 2;
    d.audioBytes = 12000;
    int cancelledCalls = 0;
    const test::Told got = messageOf([&] {
        (void)FileRadar::analyse(
            d, c.order, [&] { return ++cancelledCalls > 0; }, ignore);
    });
    EXPECT_EQ(got, c.message) << c.what;
    if (c.message != cancelled) {
        EXPECT_EQ(cancelledCalls, 0) << c.what;
    }
}

const test::Told orderMessage = test::told(Message::radarNoOrder, {"六"});
const test::Told rateMessage = test::told(Message::radarSampleRate);
using C = Channel;

INSTANTIATE_TEST_SUITE_P(
    Table, AnalyseRefusals,
    ::testing::Values(
        RefusalCase{"five entries", {C::left, C::right, C::center, C::lfe, C::leftSurround}, 7999, orderMessage},
        RefusalCase{"LFE twice", {C::left, C::right, C::center, C::lfe, C::lfe, C::rightSurround}, 48000, orderMessage},
        RefusalCase{"rate too low", Channel::smpte(), 7999, rateMessage},
        RefusalCase{"rate too high", Channel::smpte(), 705600, rateMessage},
        RefusalCase{"NaN rate", Channel::smpte(), std::nan(""), rateMessage},
        RefusalCase{"cancelled before the call", Channel::smpte(), 48000, cancelled}));

TEST(FileRadarAnalyse, EngineThatCannotBeCreatedIsReported) {
    AudioDescriptor d;
    d.url = "/nonexistent/never-opened.wav";
    d.sampleRate = 48000;
    d.frames = 0;
    EXPECT_EQ(messageOf([&] { (void)FileRadar::analyse(d, Channel::smpte(), never, ignore); }),
              test::told(Message::radarEngineFailed));
}

// ---- Analyses of real files ------------------------------------------------------------------------

TEST(FileRadarAnalyse, MapsEachChannelFromItsPositionInTheOrder) {
    // The sine sits at interleaved position 5: RS in the SMPTE order, LFE in the film order.
    TemporaryDirectory dir;
    const AudioDescriptor d = sineFile(dir, 3.5, 5);
    const FileRadar smpte = FileRadar::analyse(d, Channel::smpte(), never, ignore);
    const FileRadar film = FileRadar::analyse(d, Channel::film(), never, ignore);
    ASSERT_TRUE(smpte.momentary && film.momentary);
    EXPECT_NEAR(*smpte.momentary, -1.53f, 0.02);
    EXPECT_EQ(*film.momentary, -100.0f);
    EXPECT_NE(smpte.id, film.id);
    EXPECT_DOUBLE_EQ(smpte.duration, 3.5);
}

TEST(FileRadarAnalyse, AcceptsTheLowestAndHighestRates) {
    for (const std::uint32_t rate : {8000u, 384000u}) {
        TemporaryDirectory dir;
        const AudioDescriptor d = sineFile(dir, 3.2, 0, rate);
        const FileRadar r = FileRadar::analyse(d, Channel::smpte(), never, ignore);
        ASSERT_TRUE(r.momentary) << rate;
        EXPECT_TRUE(r.hasShortTerm()) << rate;
        // The bilinear shelf sits a little lower near the Nyquist limit of 8 kHz.
        EXPECT_NEAR(*r.integrated, -3.0f, 0.25) << rate;
    }
}

TEST(FileRadarAnalyse, ReportsEachWholePercentOnceUpTo99) {
    TemporaryDirectory dir;
    const AudioDescriptor d = silentFile(dir, 100LL * 16384);
    std::vector<int> percents;
    (void)FileRadar::analyse(d, Channel::smpte(), never, [&](int p) { percents.push_back(p); });
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 1);
    EXPECT_EQ(percents.back(), 99);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
    // 29 blocks of 100 come to 28.999... percent, so a value can be skipped, never repeated.
    EXPECT_LE(percents.size(), 99u);
    EXPECT_GE(percents.size(), 95u);
}

TEST(FileRadarAnalyse, SingleBlockFileReportsOnly99) {
    TemporaryDirectory dir;
    const AudioDescriptor d = silentFile(dir, 5000);
    std::vector<int> percents;
    (void)FileRadar::analyse(d, Channel::smpte(), never, [&](int p) { percents.push_back(p); });
    EXPECT_EQ(percents, std::vector<int>{99});
}

TEST(FileRadarAnalyse, CancellationBetweenBlocksEndsTheReadAtTheNextBlock) {
    TemporaryDirectory dir;
    const AudioDescriptor d = silentFile(dir, 10LL * 16384);
    int polls = 0;
    int blocks = 0;
    const test::Told got = messageOf([&] {
        (void)FileRadar::analyse(
            d, Channel::smpte(), [&] { return ++polls > 4; }, [&](int) { ++blocks; });
    });
    EXPECT_EQ(got, cancelled);
    EXPECT_EQ(blocks, 3);  // one poll before reading, then one per block; the fourth block is refused
}

TEST(FileRadarAnalyse, CancellationAfterTheLastBlockStillWins) {
    TemporaryDirectory dir;
    const AudioDescriptor d = silentFile(dir, 2LL * 16384);
    int polls = 0;
    EXPECT_EQ(messageOf([&] {
                  (void)FileRadar::analyse(
                      d, Channel::smpte(), [&] { return ++polls > 3; }, ignore);
              }),
              cancelled);
    EXPECT_EQ(polls, 4);
}

TEST(FileRadarAnalyse, FileShorterThanTheShortTermWindowHasNoColumns) {
    TemporaryDirectory dir;
    const AudioDescriptor shortFile = sineFile(dir, 0.2, 0);
    const FileRadar r = FileRadar::analyse(shortFile, Channel::smpte(), never, ignore);
    EXPECT_FALSE(r.hasShortTerm());
    EXPECT_TRUE(std::all_of(r.columns.begin(), r.columns.end(), [](float v) { return std::isnan(v); }));
    EXPECT_FALSE(r.integrated);
    EXPECT_FALSE(r.range);
    EXPECT_FALSE(r.momentary);
}

TEST(FileRadarAnalyse, DigitalSilenceKeepsMinus100AsANumber) {
    TemporaryDirectory dir;
    const AudioDescriptor d = silentFile(dir, 480000);
    const FileRadar r = FileRadar::analyse(d, Channel::smpte(), never, ignore);
    ASSERT_TRUE(r.momentary);
    EXPECT_EQ(*r.momentary, -100.0f);
    EXPECT_FALSE(r.integrated);
    EXPECT_FALSE(r.range);
    EXPECT_TRUE(r.hasShortTerm());
    EXPECT_TRUE(std::isnan(r.columns[96]));
    EXPECT_EQ(r.columns[97], -100.0f);
    EXPECT_EQ(r.columns[359], -100.0f);
}

TEST(FileRadarAnalyse, FewerFramesThanDescribedIsAnIncompleteAnalysis) {
    TemporaryDirectory dir;
    AudioDescriptor d = silentFile(dir, 20000);
    d.frames += 1;
    EXPECT_EQ(messageOf([&] { (void)FileRadar::analyse(d, Channel::smpte(), never, ignore); }),
              test::told(Message::radarIncomplete));
}

TEST(FileRadarAnalyse, SampleFormatTheEngineRefusesIsUnanalysable) {
    TemporaryDirectory dir;
    AudioDescriptor d = silentFile(dir, 20000);
    d.isFloat = true;  // 2-byte floats do not exist
    EXPECT_EQ(messageOf([&] { (void)FileRadar::analyse(d, Channel::smpte(), never, ignore); }),
              test::told(Message::radarPCMRefused));
}

TEST(FileRadarAnalyse, BlockReaderErrorsPassThroughUnchanged) {
    TemporaryDirectory dir;
    const AudioDescriptor d = silentFile(dir, 20000);
    std::filesystem::remove(d.url);
    const test::Told got = messageOf([&] { (void)FileRadar::analyse(d, Channel::smpte(), never, ignore); });
    EXPECT_NE(got.code, "<none>");
    EXPECT_NE(got.code, messageCode(Message::radarIncomplete));
    EXPECT_NE(got.text, messageText(Message::radarIncomplete));
}

// ---- Files written by real tools -------------------------------------------------------------------

struct PeerCase {
    const char* name;
    std::vector<std::string> convert;  // extra tool command producing OUT from the 24-bit file; empty for none
};

class PeerFiles : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerFiles, FullScaleSineOnLeftReadsMinus3Point02) {
    TemporaryDirectory dir;
    const std::string source = (dir / "ffmpeg.wav").string();
    runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "aevalsrc=sin(997*2*PI*t)|0|0|0|0|0:s=48000:d=4:c=5.1", "-c:a", "pcm_s24le", source});
    std::string path = source;
    if (!GetParam().convert.empty()) {
        path = (dir / "converted.wav").string();
        std::vector<std::string> argv;
        for (const std::string& a : GetParam().convert) {
            argv.push_back(a == "IN" ? source : a == "OUT" ? path : a);
        }
        runTool(argv);
    }
    const AudioDescriptor d = AudioSplitter::inspect(path);
    const FileRadar r = FileRadar::analyse(d, Channel::smpte(), never, ignore);
    ASSERT_TRUE(r.momentary && r.integrated) << GetParam().name;
    EXPECT_NEAR(*r.momentary, -3.02f, 0.01) << GetParam().name;
    EXPECT_NEAR(*r.integrated, -3.02f, 0.05) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, PeerFiles,
    ::testing::Values(
        PeerCase{"ffmpeg24", {}},
        PeerCase{"ffmpegFloat32",
                 {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", "IN", "-c:a", "pcm_f32le", "OUT"}},
        PeerCase{"ffmpegFloat64",
                 {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", "IN", "-c:a", "pcm_f64le", "OUT"}},
        PeerCase{"ffmpeg16",
                 {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", "IN", "-c:a", "pcm_s16le", "OUT"}},
        PeerCase{"soxRifx24", {"sox", "IN", "-B", "-b", "24", "OUT"}},
        PeerCase{"soxRifx32", {"sox", "IN", "-B", "-b", "32", "-e", "signed-integer", "OUT"}}),
    [](const ::testing::TestParamInfo<PeerCase>& param) { return std::string(param.param.name); });

// ---- Painting ----------------------------------------------------------------------------------------

TEST(FileRadarPaint, AbsentMomentaryLeavesTheMeterUnlit) {
    FileRadar r;
    r.columns.fill(-23.0f);
    r.momentary = std::nullopt;
    radartest::RecordingCanvas canvas;
    r.paint(*canvas.canvas(), {100, 100}, 80, -23, 2);
    const auto polygons = canvas.all<radartest::RecordingCanvas::Polygon>();
    ASSERT_GE(polygons.size(), 100u);
    const double grey = 48.0 / 255.0;
    for (auto it = polygons.end() - 100; it != polygons.end(); ++it) {
        EXPECT_EQ(it->fill, (radartest::RecordingCanvas::Colour{grey, grey, grey, 0.34}));
    }
    EXPECT_EQ(polygons.size(), 100u + 3 * 360);  // every column at target fills three bands

    r.momentary = -23.0f;
    radartest::RecordingCanvas lit;
    r.paint(*lit.canvas(), {100, 100}, 80, -23, 2);
    const auto litPolygons = lit.all<radartest::RecordingCanvas::Polygon>();
    EXPECT_NE(litPolygons[litPolygons.size() - 100].fill, polygons[polygons.size() - 100].fill);
}

TEST(FileRadarDivisions, MatchThePaintersRingSteps) {
    EXPECT_EQ(FileRadar::divisions, (std::array<int, 6>{3, 4, 6, 8, 10, 12}));
}

}  // namespace
