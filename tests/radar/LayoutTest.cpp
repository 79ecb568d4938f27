// SPDX-License-Identifier: MIT
// The layout entry points: every channel count from mono to 24 reads the same bits on every thread
// count and block size, the radar's lanes match its plain definition, each slot reads its own
// position with its role's weight and peaks, and what is refused is refused.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "CompositeWindow.hpp"
#include "InputMap.hpp"
#include "KWeighting.hpp"
#include "LayoutTestSupport.hpp"

using namespace layouttest;

namespace {

constexpr radartest::Format int24{3, false, false, "int24le"};
constexpr radartest::Format float32 = radartest::float32le;
constexpr radartest::Format int16be{2, false, true, "int16be"};

bool identical(const FalbrinMeterLayoutResult& a, const FalbrinMeterLayoutResult& b) {
    // NaNs included; the figures up to the channels' peaks are four bytes each, and the positions
    // after them are compared on their own, leaving out any padding before them.
    constexpr std::size_t figures = offsetof(FalbrinMeterLayoutResult, channelSamplePeak) + sizeof a.channelSamplePeak;
    return std::memcmp(&a, &b, figures) == 0 &&
           std::bit_cast<std::uint64_t>(a.momentaryMaxAt) == std::bit_cast<std::uint64_t>(b.momentaryMaxAt) &&
           std::bit_cast<std::uint64_t>(a.shortTermMaxAt) == std::bit_cast<std::uint64_t>(b.shortTermMaxAt) &&
           std::bit_cast<std::uint64_t>(a.truePeakAt) == std::bit_cast<std::uint64_t>(b.truePeakAt) &&
           a.truePeakFrame == b.truePeakFrame && a.truePeakSlot == b.truePeakSlot;
}

/// Every tick's bits, NaNs included (a tick has no padding).
bool identical(const std::vector<FalbrinLoudnessTick>& a, const std::vector<FalbrinLoudnessTick>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(FalbrinLoudnessTick)) == 0;
}

bool identical(const radartest::Measurement& a, const radartest::Measurement& b) {
    return std::memcmp(a.columns.data(), b.columns.data(), sizeof a.columns) == 0 &&
           std::memcmp(&a.result, &b.result, sizeof a.result) == 0;
}

std::vector<Layout> everyLayout() {
    std::vector<Layout> layouts{mono, stereo, fivePointOne, sevenPointOne};
    for (const Layout& l : unusualLayouts()) {
        layouts.push_back(l);
    }
    return layouts;
}

std::string nameOf(const ::testing::TestParamInfo<Layout>& param) { return param.param.name; }

// ---- The same bits whoever computes them ---------------------------------------------------------

class LayoutInvariance : public ::testing::TestWithParam<Layout> {};

TEST_P(LayoutInvariance, EveryThreadCountAndBlockSizeGivesTheSameBits) {
    const Layout& layout = GetParam();
    // Off the 100 ms steps at its end, so that the log's last, shorter tick is read too.
    const Stream s = mixedStream(layout.channels(), 44100, 3.55, 5);
    for (const radartest::Format& format : {int24, float32}) {
        const auto data = radartest::encode(s.samples, format);
        const LayoutRun reference = runMeter(data, format, s.rate, layout, 16384, 1, true);
        ASSERT_TRUE(reference.ok) << format.name;
        ASSERT_EQ(reference.figures.channelCount, layout.channels());
        ASSERT_TRUE(std::isfinite(reference.figures.integrated)) << format.name;
        ASSERT_EQ(reference.timeline.size(), 36u);
        ASSERT_TRUE(std::isfinite(reference.timeline.back().momentary) &&
                    std::isfinite(reference.timeline.back().shortTerm))
            << format.name;
        // The attached radar reads as the radar pushed by itself.
        EXPECT_TRUE(identical(reference.radar, measure(data, format, s.rate, layout, 997))) << format.name;
        for (const int threads : {1, 2, 3, 4, 5, 6, 7, 8, 12, 15}) {
            for (const long long block : {16384LL, 997LL, 65539LL}) {
                const LayoutRun run = runMeter(data, format, s.rate, layout, block, threads, true);
                ASSERT_TRUE(run.ok);
                const std::string what = std::string(format.name) + ", " + std::to_string(threads) +
                                         " threads, blocks of " + std::to_string(block);
                EXPECT_TRUE(identical(run.figures, reference.figures)) << what;
                EXPECT_TRUE(identical(run.timeline, reference.timeline)) << what;
                EXPECT_TRUE(identical(run.radar, reference.radar)) << what;
            }
        }
        // Without a radar the meter's figures stay the same.
        const LayoutRun alone = runMeter(data, format, s.rate, layout, 4097, 2, false);
        ASSERT_TRUE(alone.ok);
        EXPECT_TRUE(identical(alone.figures, reference.figures)) << format.name;
        EXPECT_TRUE(identical(alone.timeline, reference.timeline)) << format.name;
        // Without the log, whose steps the true peak then no longer skips against, the same figures.
        for (const int threads : {1, 3, 8}) {
            const LayoutRun plain = runMeter(data, format, s.rate, layout, 997, threads, true, false);
            ASSERT_TRUE(plain.ok);
            EXPECT_TRUE(plain.timeline.empty());
            EXPECT_TRUE(identical(plain.figures, reference.figures)) << format.name << ", " << threads << " threads";
            EXPECT_TRUE(identical(plain.radar, reference.radar)) << format.name << ", " << threads << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutInvariance, ::testing::ValuesIn(everyLayout()), nameOf);

TEST(LayoutInvariance, FivePointOneThroughTheLayoutCallsIsTheSixChannelCalls) {
    const radartest::Programme p = [] {
        radartest::Programme programme;
        programme.rate = 48000;
        programme.appendNoise(2.5, 0.2, 0b111111, 3);
        programme.appendSine(1.5, 997, 0.5, 0b110101);
        return programme;
    }();
    const auto data = radartest::encode(p.samples, int16be);
    std::array<int, 6> map{};
    std::copy(fivePointOne.map.begin(), fivePointOne.map.end(), map.begin());
    for (const int threads : {1, 2, 3, 8}) {
        const metertest::MeterRun old = metertest::runMeter(data, int16be, p.rate, 997, threads, true, map);
        const LayoutRun run = runMeter(data, int16be, p.rate, fivePointOne, 997, threads, true);
        ASSERT_TRUE(old.ok && run.ok);
        EXPECT_EQ(std::memcmp(&old.figures.integrated, &run.figures.integrated, 6 * sizeof(float)), 0) << threads;
        EXPECT_EQ(std::memcmp(old.figures.channelTruePeak, run.figures.channelTruePeak, 6 * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(old.figures.channelSamplePeak, run.figures.channelSamplePeak, 6 * sizeof(float)), 0);
        EXPECT_TRUE(identical(old.radar, run.radar)) << threads;
    }
}

// ---- The radar's lanes against the plain definition ----------------------------------------------

/// The composites of both windows after every tick, from the per-frame steps written out plainly:
/// one slot at a time in slot order, zero-weight slots skipped, each section in transposed direct
/// form II.
std::vector<std::array<double, 2>> plainComposites(const Stream& s, const Layout& layout) {
    const auto k = morvel::loudness::KWeighting::forRate(s.rate);
    const auto channels = static_cast<std::size_t>(layout.channels());
    std::vector<std::array<double, 4>> z(channels);
    morvel::loudness::WindowPair windows;
    windows.prepare(s.rate);
    std::vector<std::array<double, 2>> composites{{0.0, 0.0}};
    for (long long f = 0; f < s.frames(); ++f) {
        double power = 0;
        for (std::size_t slot = 0; slot < channels; ++slot) {
            const double weight = morvel::loudness::InputMap::roleWeights[static_cast<std::size_t>(layout.roles[slot])];
            if (weight == 0.0) {
                continue;
            }
            const double x =
                s.samples[static_cast<std::size_t>(f) * channels + static_cast<std::size_t>(layout.map[slot])];
            auto& m = z[slot];
            const double y = k.shelf.b0 * x + m[0];
            m[0] = k.shelf.b1 * x - k.shelf.a1 * y + m[1];
            m[1] = k.shelf.b2 * x - k.shelf.a2 * y;
            const double v = k.highPass.b0 * y + m[2];
            m[2] = k.highPass.b1 * y - k.highPass.a1 * v + m[3];
            m[3] = k.highPass.b2 * y - k.highPass.a2 * v;
            power += weight * v * v;
        }
        windows.momentary.add(power);
        windows.shortTerm.add(power);
        if ((f + 1) % 128 == 0) {
            windows.tick();
            composites.push_back({windows.momentary.composite(), windows.shortTerm.composite()});
        }
    }
    return composites;
}

class RadarLanes : public ::testing::TestWithParam<Layout> {};

TEST_P(RadarLanes, BothLaneWidthsMatchThePlainDefinitionExactly) {
    const Layout& layout = GetParam();
    const Stream s = mixedStream(layout.channels(), 48000, 1.2, 9);
    const auto plain = plainComposites(s, layout);
    const auto data = radartest::encode(s.samples, float32);
    const auto frameBytes = static_cast<std::size_t>(4 * layout.channels());
    std::array<radartest::Measurement, 2> results;
    for (const bool wide : {true, false}) {
        const radartest::Engine engine = makeEngine(s.rate, s.frames(), layout);
        ASSERT_TRUE(engine);
        if (!wide) {
            engine->useNarrowLanes();
        }
        for (long long at = 0; at < s.frames(); at += 1001) {
            const int n = static_cast<int>(std::min(1001LL, s.frames() - at));
            ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data() + static_cast<std::size_t>(at) * frameBytes, n, 4,
                                         true, false));
            const auto& expected = plain[static_cast<std::size_t>(engine->framesPushed() / 128)];
            ASSERT_EQ(engine->windows().momentary.composite(), expected[0])
                << (wide ? "wide" : "narrow") << " at frame " << engine->framesPushed();
            ASSERT_EQ(engine->windows().shortTerm.composite(), expected[1])
                << (wide ? "wide" : "narrow") << " at frame " << engine->framesPushed();
        }
        radartest::Measurement& m = results[wide ? 0 : 1];
        ASSERT_TRUE(FalbrinRadarFinish(engine.get(), m.columns.data(), &m.result));
    }
    EXPECT_TRUE(identical(results[0], results[1]));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RadarLanes, ::testing::ValuesIn(everyLayout()), nameOf);

TEST(RadarLanes, EveryCountOfWeightedSlotsMatchesThePlainDefinition) {
    // Each count of weighted slots takes its own packing of registers: 1 to 24 fronts, and one LFE
    // in the middle of them.
    for (int channels = 1; channels <= FALBRIN_MAX_CHANNELS; ++channels) {
        for (const bool withLfe : {false, true}) {
            if (withLfe && channels < 2) {
                continue;
            }
            Layout layout{"fronts", {}, {}};
            for (int k = 0; k < channels; ++k) {
                layout.map.push_back(channels - 1 - k);
                layout.roles.push_back(withLfe && k == channels / 2 ? LFE : (k % 3 == 2 ? S : F));
            }
            const Stream s = mixedStream(channels, 8000, 0.5, 13);
            const auto plain = plainComposites(s, layout);
            const auto data = radartest::encode(s.samples, float32);
            for (const bool wide : {true, false}) {
                const radartest::Engine engine = makeEngine(s.rate, s.frames(), layout);
                ASSERT_TRUE(engine);
                if (!wide) {
                    engine->useNarrowLanes();
                }
                ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data(), static_cast<int>(s.frames()), 4, true, false));
                const auto& expected = plain.back();
                EXPECT_EQ(engine->windows().momentary.composite(), expected[0])
                    << channels << " channels" << (withLfe ? " with an LFE" : "") << (wide ? ", wide" : ", narrow");
                EXPECT_EQ(engine->windows().shortTerm.composite(), expected[1])
                    << channels << " channels" << (withLfe ? " with an LFE" : "") << (wide ? ", wide" : ", narrow");
            }
        }
    }
}

// ---- A silent ending ------------------------------------------------------------------------------

// After the signal the filters ring above the quiet power for about half a second, and the running
// sum keeps the rounding remainder of what left it: a silence shorter than a second once read
// -111 to -151 LUFS. Once the momentary window and its smoothing span (0.44 s) hold only digital
// silence, the radar reads -100, alone and fed by a meter on any thread count.
struct SilentEndingCase {
    double rate;
    double silence;  // seconds after the signal
    const Layout* layout;
};

void PrintTo(const SilentEndingCase& c, std::ostream* out) {
    *out << c.layout->name << " " << c.rate << " Hz, " << c.silence << " s of silence";
}

std::string silentEndingName(const ::testing::TestParamInfo<SilentEndingCase>& param) {
    const SilentEndingCase& c = param.param;
    return std::string(c.layout->name) + "_" + std::to_string(static_cast<int>(c.rate)) + "_" +
           std::to_string(static_cast<int>(std::lround(c.silence * 1000))) + "ms";
}

class SilenceAfterSignal : public ::testing::TestWithParam<SilentEndingCase> {};

TEST_P(SilenceAfterSignal, ReadsMinus100OnceTheMomentaryWindowHoldsOnlySilence) {
    const SilentEndingCase& c = GetParam();
    Stream s;
    s.rate = c.rate;
    s.channels = c.layout->channels();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-0.3, 0.3);
    s.append(1.5, [&](int, long long) { return static_cast<float>(uniform(random)); });
    s.append(c.silence, [](int, long long) { return 0.0f; });
    const auto data = radartest::encode(s.samples, int24);
    const radartest::Measurement alone = measure(data, int24, s.rate, *c.layout, 16384);
    EXPECT_EQ(alone.result.momentary, -100.0f) << "alone";
    EXPECT_GT(alone.result.integrated, -20.0f);
    for (const int threads : {1, 2, 4}) {
        const LayoutRun run = runMeter(data, int24, s.rate, *c.layout, 16384, threads, true);
        ASSERT_TRUE(run.ok) << threads;
        EXPECT_EQ(run.radar.result.momentary, -100.0f) << threads << " threads";
        EXPECT_TRUE(identical(run.radar, alone)) << threads << " threads";
    }
}

std::vector<SilentEndingCase> silentEndingCases() {
    std::vector<SilentEndingCase> cases;
    for (const Layout* layout : {&stereo, &fivePointOne}) {
        for (const double rate : {48000.0, 96000.0, 192000.0}) {
            for (const double silence : {0.45, 0.6, 0.8, 1.2}) {
                cases.push_back({rate, silence, layout});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RatesAndLengths, SilenceAfterSignal, ::testing::ValuesIn(silentEndingCases()),
                         silentEndingName);

// ---- What each slot reads ------------------------------------------------------------------------

struct RoleCase {
    const char* name;
    int role;
    double expected;  // LUFS of a 1 kHz tone at -20 dBFS on a slot of the role; NaN: not measured
};

class RoleWeights : public ::testing::TestWithParam<RoleCase> {};

TEST_P(RoleWeights, AToneOnOneSlotReadsItsRolesWeight) {
    // Mono is a plain single channel: a -20 dBFS tone reads -23 LUFS, not the -20 of dual mono. In a
    // three-channel layout the tone on the last slot, the others silent, reads the same.
    const RoleCase& c = GetParam();
    for (const Layout& layout : {Layout{"mono", {0}, {c.role}}, Layout{"three", {1, 2, 0}, {F, B, c.role}}}) {
        Stream s;
        s.channels = layout.channels();
        const int position = layout.map.back();
        s.append(6, [&](int p, long long n) {
            return p == position ? static_cast<float>(metertest::dbfs(-20) * std::sin(2 * std::numbers::pi * 1000 *
                                                                                      static_cast<double>(n) / 48000))
                                 : 0.0f;
        });
        const LayoutRun run = runMeter(s, layout, 2, 16384, true);
        ASSERT_TRUE(run.ok);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(run.figures.integrated)) << layout.name;
            EXPECT_TRUE(std::isnan(run.figures.momentaryMax)) << layout.name;
            EXPECT_TRUE(std::isnan(run.radar.result.integrated)) << layout.name;
        } else {
            EXPECT_NEAR(run.figures.integrated, c.expected, 0.05) << layout.name;
            EXPECT_NEAR(run.figures.shortTermMax, c.expected, 0.05) << layout.name;
            EXPECT_NEAR(run.radar.result.integrated, c.expected, 0.1) << layout.name;
        }
        // Its peaks are measured whatever its role.
        const auto slot = static_cast<std::size_t>(layout.channels() - 1);
        EXPECT_NEAR(run.figures.channelSamplePeak[slot], -20, 0.01) << layout.name;
        EXPECT_NEAR(run.figures.truePeak, -20, 0.01) << layout.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, RoleWeights,
                         ::testing::Values(RoleCase{"Front", F, -23.0}, RoleCase{"Surround", S, -23.0 + 1.49},
                                           RoleCase{"Rear", B, -23.0},
                                           RoleCase{"Lfe", LFE, std::numeric_limits<double>::quiet_NaN()}),
                         [](const ::testing::TestParamInfo<RoleCase>& param) { return std::string(param.param.name); });

class ChannelPeaks : public ::testing::TestWithParam<Layout> {};

TEST_P(ChannelPeaks, EachSlotReadsTheToneAtItsOwnPositionAndSilenceReadsNaN) {
    // Slot k carries a faded sine at -1 - k dBFS, a frequency of its own; the layout's last slot is
    // silent, and every entry past the channel count is NaN.
    const Layout& layout = GetParam();
    const int channels = layout.channels();
    Stream s;
    s.channels = channels;
    s.append(1.0, [&](int position, long long n) {
        const int slot = layout.slotAt(position);
        if (channels > 1 && slot == channels - 1) {
            return 0.0f;
        }
        const double t = static_cast<double>(n) / 48000;
        const double fade = std::min({1.0, t / 0.02, (1.0 - t) / 0.02});
        const double envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * std::max(0.0, fade));
        return static_cast<float>(envelope * metertest::dbfs(-1 - slot) *
                                  std::sin((0.05 + 0.01 * slot) * static_cast<double>(n)));
    });
    for (const int threads : {1, 2, 5}) {
        const LayoutRun run = runMeter(s, layout, threads, 4096);
        ASSERT_TRUE(run.ok);
        for (int k = 0; k < FALBRIN_MAX_CHANNELS; ++k) {
            const auto slot = static_cast<std::size_t>(k);
            if (k >= channels || (channels > 1 && k == channels - 1)) {
                EXPECT_TRUE(std::isnan(run.figures.channelSamplePeak[slot])) << "slot " << k;
                EXPECT_TRUE(std::isnan(run.figures.channelTruePeak[slot])) << "slot " << k;
                continue;
            }
            // The interpolation is flat within 0.05 dB (TruePeak.hpp); the tones reach 2 kHz.
            EXPECT_NEAR(run.figures.channelSamplePeak[slot], -1 - k, 0.01) << "slot " << k;
            EXPECT_NEAR(run.figures.channelTruePeak[slot], -1 - k, 0.05) << "slot " << k;
            EXPECT_GE(run.figures.channelTruePeak[slot], run.figures.channelSamplePeak[slot]) << "slot " << k;
        }
        EXPECT_NEAR(run.figures.samplePeak, -1, 0.01);
        EXPECT_NEAR(run.figures.truePeak, -1, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChannelPeaks, ::testing::ValuesIn(everyLayout()), nameOf);

TEST(LayoutOnlyLfe, HasNoLoudnessButItsPeaks) {
    // Not a weighted slot anywhere: the radar's windows still run, on silence.
    const Layout layout{"lfeOnly", {1, 0}, {LFE, LFE}};
    Stream s;
    s.channels = 2;
    s.append(4, [](int p, long long n) {
        return static_cast<float>((p + 1) * 0.25 * std::sin(0.01 * static_cast<double>(n)));
    });
    for (const int threads : {1, 2, 3, 8}) {
        const LayoutRun run = runMeter(s, layout, threads, 997, true);
        ASSERT_TRUE(run.ok) << threads;
        EXPECT_TRUE(std::isnan(run.figures.integrated));
        EXPECT_TRUE(std::isnan(run.figures.shortTermMax));
        EXPECT_NEAR(run.figures.channelSamplePeak[0], 20 * std::log10(0.5), 0.01);
        EXPECT_NEAR(run.figures.channelSamplePeak[1], 20 * std::log10(0.25), 0.01);
        EXPECT_TRUE(std::isnan(run.radar.result.integrated));
        EXPECT_EQ(run.radar.result.momentary, -100.0f);
        EXPECT_EQ(run.radar.columns.back(), -100.0f);
    }
}

// ---- Refusals --------------------------------------------------------------------------------------

struct LayoutRefusal {
    const char* what;
    int channelCount;
    std::vector<int> map;
    std::vector<int> roles;
    bool nullMap = false;
    bool nullRoles = false;
};

class LayoutRefusals : public ::testing::TestWithParam<LayoutRefusal> {};

TEST_P(LayoutRefusals, RadarAndMeterRefuseTheLayout) {
    const LayoutRefusal& c = GetParam();
    const int* map = c.nullMap ? nullptr : c.map.data();
    const int* roles = c.nullRoles ? nullptr : c.roles.data();
    FalbrinRadar* radar = FalbrinRadarCreateLayout(48000, 100, c.channelCount, map, roles);
    EXPECT_EQ(radar, nullptr) << c.what;
    FalbrinRadarDestroy(radar);
    for (const int threads : {1, 2, 3}) {
        FalbrinMeter* meter = FalbrinMeterCreateLayout(48000, 100, c.channelCount, map, roles, threads, nullptr);
        EXPECT_EQ(meter, nullptr) << c.what;
        FalbrinMeterDestroy(meter);
    }
}

std::vector<int> iota(int n) {
    std::vector<int> v;
    for (int k = 0; k < n; ++k) {
        v.push_back(k);
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Table, LayoutRefusals,
                         ::testing::Values(LayoutRefusal{"no channels", 0, iota(25), std::vector<int>(25, F)},
                                           LayoutRefusal{"25 channels", 25, iota(25), std::vector<int>(25, F)},
                                           LayoutRefusal{"negative count", -1, iota(25), std::vector<int>(25, F)},
                                           LayoutRefusal{"repeated entry", 3, {0, 1, 1}, {F, F, F}},
                                           LayoutRefusal{"entry past the count", 2, {0, 2}, {F, F}},
                                           LayoutRefusal{"negative entry", 2, {-1, 0}, {F, F}},
                                           LayoutRefusal{"24 channels, one repeated", 24,
                                                         [] {
                                                             std::vector<int> v = iota(24);
                                                             v[23] = 0;
                                                             return v;
                                                         }(),
                                                         std::vector<int>(24, F)},
                                           LayoutRefusal{"role below Front", 2, {0, 1}, {F, -1}},
                                           LayoutRefusal{"role past Lfe", 2, {0, 1}, {4, F}},
                                           LayoutRefusal{"null map", 2, {0, 1}, {F, F}, true, false},
                                           LayoutRefusal{"null roles", 2, {0, 1}, {F, F}, false, true}),
                         [](const ::testing::TestParamInfo<LayoutRefusal>& param) {
                             std::string name = param.param.what;
                             for (char& ch : name) {
                                 if (ch == ' ' || ch == ',') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(LayoutRefusals, TheLimitsAreAccepted) {
    for (const int channels : {1, FALBRIN_MAX_CHANNELS}) {
        const std::vector<int> map = iota(channels);
        const std::vector<int> roles(static_cast<std::size_t>(channels), B);
        const radartest::Engine radar(FalbrinRadarCreateLayout(48000, 100, channels, map.data(), roles.data()));
        EXPECT_TRUE(radar) << channels;
        const metertest::Meter meter(
            FalbrinMeterCreateLayout(48000, 100, channels, map.data(), roles.data(), 2, radar.get()));
        EXPECT_TRUE(meter) << channels;
    }
}

TEST(LayoutRefusals, AMeterRefusesARadarOfAnotherLayout) {
    const Layout& base = sevenPointOne;
    const radartest::Engine radar = makeEngine(48000, 100, base);
    ASSERT_TRUE(radar);
    const std::vector<Layout> others{
        {"fewer channels", {0, 1, 2, 3, 6, 7}, {F, F, F, LFE, S, S}},
        {"another map", {0, 1, 2, 3, 4, 5, 6, 7}, base.roles},
        {"another role", base.map, {F, F, F, LFE, S, S, S, S}},
        {"the same count, all fronts", base.map, std::vector<int>(8, F)},
    };
    for (const Layout& other : others) {
        for (const int threads : {1, 2, 4}) {
            FalbrinMeter* meter = FalbrinMeterCreateLayout(48000, 100, other.channels(), other.map.data(),
                                                           other.roles.data(), threads, radar.get());
            EXPECT_EQ(meter, nullptr) << other.name;
            FalbrinMeterDestroy(meter);
        }
    }
    // The six-channel meter refuses a 7.1 radar, and a 7.1 meter a six-channel one.
    EXPECT_EQ(FalbrinMeterCreate(48000, 100, radartest::identityMap.data(), 1, radar.get()), nullptr);
    const radartest::Engine six = radartest::makeEngine(48000, 100);
    EXPECT_EQ(FalbrinMeterCreateLayout(48000, 100, 8, base.map.data(), base.roles.data(), 1, six.get()), nullptr);
    // The same layout is taken.
    const metertest::Meter meter(
        FalbrinMeterCreateLayout(48000, 100, 8, base.map.data(), base.roles.data(), 2, radar.get()));
    EXPECT_TRUE(meter);
}

TEST(LayoutFinish, TheSixChannelFinishRefusesOtherCountsAndTheLayoutFinishTakesEvery) {
    for (const Layout& layout : everyLayout()) {
        const std::vector<short> zeros(static_cast<std::size_t>(layout.channels()) * 10, 0);
        const metertest::Meter meter(
            FalbrinMeterCreateLayout(48000, 10, layout.channels(), layout.map.data(), layout.roles.data(), 1, nullptr));
        ASSERT_TRUE(meter) << layout.name;
        FalbrinMeterLayoutResult figures{};
        EXPECT_FALSE(FalbrinMeterFinishLayout(meter.get(), &figures)) << "before the last frame";
        ASSERT_TRUE(FalbrinMeterPush(meter.get(), zeros.data(), 10, 2, false, false));
        EXPECT_FALSE(FalbrinMeterFinishLayout(meter.get(), nullptr));
        EXPECT_FALSE(FalbrinMeterFinishLayout(nullptr, &figures));
        ASSERT_TRUE(FalbrinMeterFinishLayout(meter.get(), &figures));
        EXPECT_EQ(figures.channelCount, layout.channels());
        FalbrinMeterResult six{};
        EXPECT_EQ(FalbrinMeterFinish(meter.get(), &six), layout.channels() == 6) << layout.name;
    }
}

}  // namespace
