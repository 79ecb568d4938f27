// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "CompositeWindow.hpp"
#include "FileMeter.hpp"
#include "Histogram.hpp"
#include "InputMap.hpp"
#include "KWeighting.hpp"
#include "RadarTestSupport.hpp"
#include "SampleDecode.hpp"

using namespace radartest;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// ---- Create ---------------------------------------------------------------------------------------

struct CreateCase {
    const char* what;
    double rate;
    long long frames;
    std::array<int, 6> map;
    bool accepted;
};

class CreateArguments : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateArguments, AcceptsOnlyUsableRatesLengthsAndPermutations) {
    const CreateCase& c = GetParam();
    Engine engine(FalbrinRadarCreate(c.rate, c.frames, c.map.data()));
    EXPECT_EQ(engine != nullptr, c.accepted) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, CreateArguments,
                         ::testing::Values(CreateCase{"lowest rate", 8000, 100, identityMap, true},
                                           CreateCase{"highest rate", 384000, 100, identityMap, true},
                                           CreateCase{"rate just below", 7999.9, 100, identityMap, false},
                                           CreateCase{"rate just above", 384000.5, 100, identityMap, false},
                                           CreateCase{"NaN rate", std::numeric_limits<double>::quiet_NaN(), 100,
                                                      identityMap, false},
                                           CreateCase{"infinite rate", inf, 100, identityMap, false},
                                           CreateCase{"negative infinite rate", -inf, 100, identityMap, false},
                                           CreateCase{"zero frames", 48000, 0, identityMap, false},
                                           CreateCase{"negative frames", 48000, -5, identityMap, false},
                                           CreateCase{"one frame", 48000, 1, identityMap, true},
                                           CreateCase{"film map", 48000, 100, {0, 2, 1, 5, 3, 4}, true},
                                           CreateCase{"repeated entry", 48000, 100, {0, 1, 2, 3, 4, 4}, false},
                                           CreateCase{"entry of six", 48000, 100, {0, 1, 2, 3, 4, 6}, false},
                                           CreateCase{"entry of minus one", 48000, 100, {-1, 1, 2, 3, 4, 5}, false}));

TEST(RadarCreate, RefusesNullChannelMap) { EXPECT_EQ(FalbrinRadarCreate(48000, 100, nullptr), nullptr); }

TEST(RadarDestroy, IgnoresNull) {
    // It returns, in a process of its own so that a crash fails only this test.
    EXPECT_EXIT(
        {
            FalbrinRadarDestroy(nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // And it touches no engine: one being fed goes on where it was.
    Engine engine = makeEngine(48000, 10);
    ASSERT_TRUE(engine);
    const std::vector<unsigned char> data(10 * 6 * 2, 0);
    ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data(), 4, 2, false, false));
    FalbrinRadarDestroy(nullptr);
    EXPECT_EQ(engine->framesPushed(), 4);
    EXPECT_TRUE(FalbrinRadarPush(engine.get(), data.data(), 6, 2, false, false));
    EXPECT_EQ(engine->framesPushed(), 10);
}

TEST(RadarCreate, ResolvesTheFivePointOneWeightsAndCopiesTheMap) {
    const std::array<int, 6> film{0, 2, 1, 5, 3, 4};
    Engine engine = makeEngine(48000, 10, film);
    ASSERT_TRUE(engine);
    const auto& map = engine->inputMap();
    EXPECT_EQ(map.slotCount, 6);
    const double weights[6] = {1.0, 1.0, 1.0, 0.0, 1.41, 1.41};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(map.source[k], film[k]);
        EXPECT_EQ(map.weight[k], weights[k]);
    }
}

// ---- Push and Finish refusals ---------------------------------------------------------------------

TEST(RadarPush, RefusesABlockLargerThanWhatRemainsAndConsumesNothing) {
    Engine engine = makeEngine(48000, 999);
    std::vector<unsigned char> data(1000 * 6 * 2, 0);
    EXPECT_FALSE(FalbrinRadarPush(engine.get(), data.data(), 1000, 2, false, false));
    EXPECT_EQ(engine->framesPushed(), 0);
    EXPECT_TRUE(FalbrinRadarPush(engine.get(), data.data(), 999, 2, false, false));
    EXPECT_EQ(engine->framesPushed(), 999);
    EXPECT_FALSE(FalbrinRadarPush(engine.get(), data.data(), 1, 2, false, false));
}

struct PushCase {
    const char* what;
    bool nullEngine;
    bool nullData;
    int frames;
    int bytes;
    bool isFloat;
};

class PushRefusals : public ::testing::TestWithParam<PushCase> {};

TEST_P(PushRefusals, RefusesAndLeavesTheEngineUntouched) {
    const PushCase& c = GetParam();
    Engine engine = makeEngine(48000, 100);
    std::vector<unsigned char> data(100 * 6 * 8, 0);
    EXPECT_FALSE(FalbrinRadarPush(c.nullEngine ? nullptr : engine.get(), c.nullData ? nullptr : data.data(), c.frames,
                                  c.bytes, c.isFloat, false))
        << c.what;
    EXPECT_EQ(engine->framesPushed(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PushRefusals,
                         ::testing::Values(PushCase{"null engine", true, false, 10, 2, false},
                                           PushCase{"null data", false, true, 10, 2, false},
                                           PushCase{"zero frames", false, false, 0, 2, false},
                                           PushCase{"negative frames", false, false, -1, 2, false},
                                           PushCase{"8-byte integers", false, false, 10, 8, false},
                                           PushCase{"2-byte floats", false, false, 10, 2, true},
                                           PushCase{"3-byte floats", false, false, 10, 3, true},
                                           PushCase{"1-byte samples", false, false, 10, 1, false},
                                           PushCase{"5-byte samples", false, false, 10, 5, false}));

TEST(RadarFinish, RefusesBeforeTheLastFrameAndKeepsAccepting) {
    Engine engine = makeEngine(48000, 200);
    std::vector<unsigned char> data(200 * 6 * 2, 0);
    std::array<float, 360> columns{};
    columns.fill(7.0f);
    FalbrinRadarResult out{1, 2, 3};
    ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data(), 199, 2, false, false));
    EXPECT_FALSE(FalbrinRadarFinish(engine.get(), columns.data(), &out));
    EXPECT_EQ(columns[0], 7.0f);
    EXPECT_EQ(out.integrated, 1.0f);
    EXPECT_TRUE(FalbrinRadarPush(engine.get(), data.data(), 1, 2, false, false));
    EXPECT_FALSE(FalbrinRadarFinish(nullptr, columns.data(), &out));
    EXPECT_FALSE(FalbrinRadarFinish(engine.get(), nullptr, &out));
    EXPECT_FALSE(FalbrinRadarFinish(engine.get(), columns.data(), nullptr));
    EXPECT_TRUE(FalbrinRadarFinish(engine.get(), columns.data(), &out));
}

TEST(RadarFinish, OneFrameStreamHasNoValuesAtAll) {
    Engine engine = makeEngine(48000, 1);
    const unsigned char frame[12] = {0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40};
    ASSERT_TRUE(FalbrinRadarPush(engine.get(), frame, 1, 2, false, false));
    std::array<float, 360> columns{};
    FalbrinRadarResult out{};
    ASSERT_TRUE(FalbrinRadarFinish(engine.get(), columns.data(), &out));
    EXPECT_TRUE(std::all_of(columns.begin(), columns.end(), [](float v) { return std::isnan(v); }));
    EXPECT_TRUE(std::isnan(out.integrated));
    EXPECT_TRUE(std::isnan(out.range));
    EXPECT_TRUE(std::isnan(out.momentary));
}

TEST(RadarFinish, SecondCallWritesTheSameValues) {
    Programme p;
    p.appendNoise(4.03, 0.2, 0b110111, 1);
    const auto data = encode(p.samples, float32le);
    Engine engine = makeEngine(p.rate, p.frames());
    ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data(), static_cast<int>(p.frames()), 4, true, false));
    Measurement first, second;
    ASSERT_TRUE(FalbrinRadarFinish(engine.get(), first.columns.data(), &first.result));
    ASSERT_TRUE(FalbrinRadarFinish(engine.get(), second.columns.data(), &second.result));
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    EXPECT_FALSE(FalbrinRadarPush(engine.get(), data.data(), 1, 4, true, false));
}

// ---- Windows ----------------------------------------------------------------------------------------

struct WindowCase {
    double rate;
    std::uint64_t momentaryN, momentaryH, momentaryBlocks, shortN, shortH, shortBlocks;
    long long momentaryFull, shortFull;  // first frame count at which each window reads
};

class WindowSizes : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowSizes, FollowTheRateAndFillAfterWindowPlusSmoothing) {
    const WindowCase& c = GetParam();
    morvel::loudness::WindowPair pair;
    pair.prepare(c.rate);
    EXPECT_EQ(pair.momentary.length(), c.momentaryN);
    EXPECT_EQ(pair.momentary.halfWidth(), c.momentaryH);
    EXPECT_EQ(pair.momentary.smoothingWeights().size(), c.momentaryBlocks);
    EXPECT_EQ(pair.shortTerm.length(), c.shortN);
    EXPECT_EQ(pair.shortTerm.halfWidth(), c.shortH);
    EXPECT_EQ(pair.shortTerm.smoothingWeights().size(), c.shortBlocks);

    // The engine's values stay NaN until the tick after window + smoothing span, then read silence.
    const long long momentaryFull = c.momentaryFull;
    const long long shortFull = c.shortFull;
    Engine engine = makeEngine(c.rate, shortFull);
    std::vector<unsigned char> zeros(static_cast<std::size_t>(shortFull) * 12, 0);
    auto pushTo = [&](long long frame) {
        const long long n = frame - engine->framesPushed();
        ASSERT_TRUE(FalbrinRadarPush(engine.get(), zeros.data(), static_cast<int>(n), 2, false, false));
    };
    pushTo(momentaryFull - 1);
    EXPECT_TRUE(std::isnan(engine->momentary()));
    pushTo(momentaryFull);
    EXPECT_EQ(engine->momentary(), -100.0f);
    pushTo(shortFull - 1);
    EXPECT_TRUE(std::isnan(engine->shortTerm()));
    pushTo(shortFull);
    EXPECT_EQ(engine->shortTerm(), -100.0f);
}

INSTANTIATE_TEST_SUITE_P(Rates, WindowSizes,
                         ::testing::Values(WindowCase{8000, 2400, 4, 9, 16000, 44, 89, 2944, 21760},
                                           WindowCase{44100, 13230, 24, 49, 88200, 241, 483, 16384, 119168},
                                           WindowCase{48000, 14400, 26, 53, 96000, 263, 527, 17792, 129792},
                                           WindowCase{96000, 28800, 53, 107, 192000, 525, 1051, 35712, 259328},
                                           WindowCase{384000, 115200, 210, 421, 768000, 2100, 4201, 142208, 1036928}));

TEST(RadarWindows, FirstFullFramesAt48kHzAre17792And129792) {
    morvel::loudness::WindowPair pair;
    pair.prepare(48000);
    EXPECT_EQ((pair.momentary.length() / 128 + pair.momentary.halfWidth() + 1) * 128, 17792u);
    EXPECT_EQ((pair.shortTerm.length() / 128 + pair.shortTerm.halfWidth() + 1) * 128, 129792u);
}

TEST(RadarWindows, SmoothingWeightsSumToOneAndPeakInTheMiddle) {
    morvel::loudness::CompositeWindow window;
    window.prepare(48000, 0.3, 0.07, false);
    const auto& w = window.smoothingWeights();
    double sum = 0;
    for (double x : w) {
        sum += x;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(std::max_element(w.begin(), w.end()) - w.begin(), 26);
}

TEST(RadarWindows, CompositeIsTheRaisedCosineMeanOfTheLastBlockMeansNewestFirst) {
    // Window and smoothing written out plainly: a ring of the last N powers, block means at every
    // tick, and the weighted sum over the last 2H + 1 of them with weight 0 on the newest.
    for (const double rate : {8000.0, 48000.0}) {
        morvel::loudness::CompositeWindow window;
        window.prepare(rate, 0.3, 0.07, false);
        const auto n = window.smoothingWeights().size();
        const auto N = window.length();
        std::vector<double> powers;
        std::vector<double> means;
        std::mt19937 random(5);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        for (int tick = 0; tick < 3 * static_cast<int>(N / 128 + n); ++tick) {
            for (int f = 0; f < 128; ++f) {
                const double power = tick % 7 == 3 ? 0.0 : uniform(random) * (1 + tick % 5);
                powers.push_back(power);
                window.add(power);
            }
            window.tick();
            // The decayed running sum of the ring: each power weighs 0.999^(age / N) until it leaves.
            double sum = 0;
            for (std::size_t age = 0; age < N && age < powers.size(); ++age) {
                sum += powers[powers.size() - 1 - age] *
                       std::pow(0.999, static_cast<double>(age) / static_cast<double>(N));
            }
            means.push_back(sum / static_cast<double>(N));
            double expected = 0;
            for (std::size_t i = 0; i < n && i < means.size(); ++i) {
                expected += window.smoothingWeights()[i] * means[means.size() - 1 - i];
            }
            ASSERT_NEAR(window.composite(), expected, 1e-9 * expected + 1e-15) << rate << " tick " << tick;
        }
    }
}

class TooShortForAnyWindow : public ::testing::TestWithParam<long long> {};

TEST_P(TooShortForAnyWindow, LeavesBothValuesNaN) {
    Programme p;
    p.append(static_cast<double>(GetParam()) / p.rate, [](int, long long) { return 0.5f; });
    Engine engine = makeEngine(p.rate, p.frames());
    const auto data = encode(p.samples, float32le);
    ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data(), static_cast<int>(p.frames()), 4, true, false));
    EXPECT_EQ(engine->windows().momentary.ticks(), static_cast<std::uint64_t>(GetParam() / 128));
    EXPECT_TRUE(std::isnan(engine->momentary()));
    EXPECT_TRUE(std::isnan(engine->shortTerm()));
    Measurement m;
    ASSERT_TRUE(FalbrinRadarFinish(engine.get(), m.columns.data(), &m.result));
    EXPECT_TRUE(std::isnan(m.result.integrated));
    EXPECT_TRUE(std::isnan(m.result.range));
    EXPECT_TRUE(std::isnan(m.result.momentary));
    EXPECT_TRUE(std::all_of(m.columns.begin(), m.columns.end(), [](float v) { return std::isnan(v); }));
}

INSTANTIATE_TEST_SUITE_P(Lengths, TooShortForAnyWindow, ::testing::Values(127LL, 128LL, 17791LL));

// ---- Loudness of known signals ------------------------------------------------------------------

struct SineCase {
    const char* channel;
    unsigned mask;
    float expected;  // LUFS; -100 for no power
};

class FullScaleSine : public ::testing::TestWithParam<SineCase> {};

TEST_P(FullScaleSine, ReadsItsChannelWeightedShortTermLoudness) {
    const SineCase& c = GetParam();
    Programme p;
    p.appendSine(4.0, 997, 1.0, c.mask);
    Engine engine = makeEngine(p.rate, p.frames());
    const auto data = encode(p.samples, float32le);
    ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data(), static_cast<int>(p.frames()), 4, true, false));
    if (c.expected == -100.0f) {
        EXPECT_EQ(engine->shortTerm(), -100.0f) << c.channel;
        EXPECT_EQ(engine->momentary(), -100.0f) << c.channel;
    } else {
        EXPECT_NEAR(engine->shortTerm(), c.expected, 0.01) << c.channel;
        EXPECT_NEAR(engine->momentary(), c.expected, 0.01) << c.channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, FullScaleSine,
                         ::testing::Values(SineCase{"L", 1u << 0, -3.02f}, SineCase{"R", 1u << 1, -3.02f},
                                           SineCase{"C", 1u << 2, -3.02f}, SineCase{"LFE", 1u << 3, -100.0f},
                                           SineCase{"LS", 1u << 4, -1.53f}, SineCase{"RS", 1u << 5, -1.53f}));

TEST(RadarChannelMap, FindsEachSlotAtItsMappedPosition) {
    // The sine sits at file position 5; in the film order that is LFE, so nothing is measured.
    Programme p;
    p.appendSine(3.0, 997, 1.0, 1u << 5);
    EXPECT_EQ(measure(p, 16384, {0, 2, 1, 5, 3, 4}).result.momentary, -100.0f);
    EXPECT_NEAR(measure(p, 16384, {0, 1, 2, 3, 4, 5}).result.momentary, -1.53f, 0.01);  // RS
    EXPECT_NEAR(measure(p, 16384, {5, 1, 2, 3, 4, 0}).result.momentary, -3.02f, 0.01);  // L
}

TEST(RadarSilence, ReadsMinus100WithEmptyHistogramsAndSilentColumns) {
    Programme p;
    p.appendSilence(10.0);
    const Measurement m = measure(p);
    EXPECT_EQ(m.result.momentary, -100.0f);
    EXPECT_TRUE(std::isnan(m.result.integrated));
    EXPECT_TRUE(std::isnan(m.result.range));
    // The short-term window fills at 2.704 s; the stretch up to 2.7 s never reaches the columns.
    const int firstColumn = static_cast<int>(2.7 / 10.0 * 360);  // 97
    for (int c = 0; c < 360; ++c) {
        if (c < firstColumn) {
            EXPECT_TRUE(std::isnan(m.columns[static_cast<std::size_t>(c)])) << c;
        } else {
            EXPECT_EQ(m.columns[static_cast<std::size_t>(c)], -100.0f) << c;
        }
    }
}

TEST(RadarIntegrated, ProgrammeBelowTheAbsoluteGateHasNoIntegratedLoudnessButAMomentaryOne) {
    Programme p;
    p.appendSine(4.0, 997, std::pow(10.0, -77.0 / 20), 0b000001);  // about -80 LUFS
    const Measurement m = measure(p);
    EXPECT_TRUE(std::isnan(m.result.integrated));
    EXPECT_TRUE(std::isnan(m.result.range));
    EXPECT_NEAR(m.result.momentary, -80.0f, 0.1);
    EXPECT_NEAR(m.columns[359], -80.0f, 0.1);  // the columns are not gated
}

TEST(RadarSilence, AddsNothingToEitherHistogram) {
    Programme p;
    p.appendSilence(4.0);
    Engine engine = makeEngine(p.rate, p.frames());
    const auto data = encode(p.samples, float32le);
    ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data(), static_cast<int>(p.frames()), 4, true, false));
    EXPECT_EQ(engine->momentaryHistogram().total(), 0u);
    EXPECT_EQ(engine->shortTermHistogram().total(), 0u);
}

// After the signal stops, the running sum keeps the rounding remainder of what left the ring; it
// grows with the signal seen and once read as -118.9 LUFS at 48 kHz and -133.1 LUFS at 96 kHz.
struct SilentEndingCase {
    double rate;
    Format format;
};

void PrintTo(const SilentEndingCase& c, std::ostream* out) { *out << c.rate << " Hz " << c.format.name; }

class SilentEnding : public ::testing::TestWithParam<SilentEndingCase> {};

TEST_P(SilentEnding, ReadsMinus100OnceBothWindowsHeldOnlySilence) {
    const SilentEndingCase& c = GetParam();
    // Five formats in a row share one rate's programme.
    static Programme p;
    if (p.rate != c.rate || p.samples.empty()) {
        p = Programme{};
        p.rate = c.rate;
        // Both windows and their smoothing spans (3.4 s) lie in the silence once the filters'
        // ringing has died away below the quiet power (under half a second).
        p.appendNoise(2.0, 0.3, 0b111111, 21);
        p.appendSilence(4.0);
    }
    const Measurement m = measure(encode(p.samples, c.format), c.format, c.rate, 16384);
    EXPECT_EQ(m.result.momentary, -100.0f) << c.rate << " " << c.format.name;
    EXPECT_EQ(m.columns[359], -100.0f) << c.rate << " " << c.format.name;  // the short-term value
    EXPECT_GT(m.result.integrated, -10.0f);
}

std::vector<SilentEndingCase> silentEndingCases() {
    std::vector<SilentEndingCase> cases;
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        for (const std::size_t f : {0u, 3u, 4u, 7u, 8u}) {  // int16le, int24be, int32le, float32be, float64le
            cases.push_back({rate, allFormats[f]});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RatesAndFormats, SilentEnding, ::testing::ValuesIn(silentEndingCases()),
                         [](const ::testing::TestParamInfo<SilentEndingCase>& param) {
                             return std::to_string(static_cast<int>(param.param.rate)) + "_" + param.param.format.name;
                         });

struct LoneSampleCase {
    Format format;
    float sample;  // the smallest non-zero value the format holds
};

void PrintTo(const LoneSampleCase& c, std::ostream* out) { *out << c.format.name << " " << c.sample; }

class LoneSmallestSample : public ::testing::TestWithParam<LoneSampleCase> {};

TEST_P(LoneSmallestSample, InTheLastWindowIsMeasuredNotSilence) {
    const LoneSampleCase& c = GetParam();
    Programme p;
    p.appendSilence(1.0);
    p.samples[p.samples.size() - 6 * 2400] = c.sample;  // 50 ms before the end, in L
    const Measurement m = measure(encode(p.samples, c.format), c.format, p.rate, 16384);
    EXPECT_LT(m.result.momentary, -100.0f) << c.format.name;
    EXPECT_TRUE(std::isfinite(m.result.momentary)) << c.format.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, LoneSmallestSample,
                         ::testing::Values(LoneSampleCase{allFormats[0], 0x1p-15f},
                                           LoneSampleCase{allFormats[3], 0x1p-23f},
                                           LoneSampleCase{allFormats[4], 0x1p-31f},
                                           LoneSampleCase{allFormats[6], std::numeric_limits<float>::denorm_min()},
                                           LoneSampleCase{allFormats[9], std::numeric_limits<float>::denorm_min()}),
                         [](const ::testing::TestParamInfo<LoneSampleCase>& param) {
                             return std::string(param.param.format.name);
                         });

TEST(RadarWindows, MeanIsZeroExactlyWhileEveryFrameInTheRingIsQuiet) {
    morvel::loudness::CompositeWindow window;
    window.prepare(48000, 0.3, 0.07, false);
    const auto N = window.length();
    const auto ticks = [&window](std::uint64_t count, double power) {
        for (std::uint64_t t = 0; t < count; ++t) {
            for (int f = 0; f < 128; ++f) {
                window.add(power);
            }
            window.tick();
        }
    };
    ticks(2000, 0.7);
    ticks(N / 128, 0.0);  // one tick short of a whole ring
    EXPECT_FALSE(window.isQuiet());
    ticks(1, 0.0);
    EXPECT_TRUE(window.isQuiet());
    ticks(window.smoothingWeights().size(), 0.0);
    EXPECT_EQ(window.composite(), 0.0);
    // Filter ringing below the threshold stays quiet; one frame at it ends the quiet.
    ticks(1, morvel::loudness::CompositeWindow::quietPower / 2);
    EXPECT_TRUE(window.isQuiet());
    window.add(morvel::loudness::CompositeWindow::quietPower);
    window.tick();
    EXPECT_FALSE(window.isQuiet());
}

TEST(RadarColumns, FirstColumnWithDataHoldsOnlyItsCoveredPart) {
    // 10.05 s: the first spread covers 2.7 s to 2.8 s, which starts inside column 96 (2.68 s to 2.71 s).
    // Column 96 holds the mean over that covered part alone, so it equals column 97, which the same
    // stretch covers whole.
    Programme p;
    p.appendSine(10.05, 997, 0.5, 0b000001);
    const Measurement m = measure(p);
    for (int c = 0; c < 96; ++c) {
        EXPECT_TRUE(std::isnan(m.columns[static_cast<std::size_t>(c)])) << c;
    }
    EXPECT_TRUE(std::isfinite(m.columns[96]));
    EXPECT_FLOAT_EQ(m.columns[96], m.columns[97]);
    EXPECT_NEAR(m.columns[200], -9.04f, 0.02);
}

TEST(RadarColumns, TailAfterTheLastTenthReachesTheColumnsOnlyAtFinish) {
    Programme p;
    p.appendSine(10.05, 997, 0.5, 0b000001);
    ASSERT_EQ(p.frames(), 482400);
    Engine engine = makeEngine(p.rate, p.frames());
    const auto data = encode(p.samples, float32le);
    for (long long at = 0; at < p.frames(); at += 16384) {
        const int n = static_cast<int>(std::min<long long>(16384, p.frames() - at));
        ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data() + at * 24, n, 4, true, false));
    }
    EXPECT_EQ(engine->coveredTime(), 10.0);
    Measurement m;
    ASSERT_TRUE(FalbrinRadarFinish(engine.get(), m.columns.data(), &m.result));
    EXPECT_EQ(engine->coveredTime(), 10.05);
    // 10.0 s is column position 358.21: column 358 is shared, column 359 comes from the tail alone.
    EXPECT_NEAR(m.columns[358], -9.04f, 0.02);
    EXPECT_NEAR(m.columns[359], engine->shortTerm(), 1e-4);
}

TEST(RadarColumns, FirstUpdateHappensAtATenthOfASecondNotAtTimeZero) {
    Programme p;
    p.appendSilence(3.0);
    Engine engine = makeEngine(p.rate, p.frames());
    const auto data = encode(p.samples, float32le);
    ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data(), 4799, 4, true, false));
    EXPECT_EQ(engine->coveredTime(), 0.0);
    ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data(), 128, 4, true, false));  // tick at 4864 frames
    EXPECT_DOUBLE_EQ(engine->coveredTime(), 0.1);
}

// ---- Histogram ------------------------------------------------------------------------------------

TEST(RadarHistogram, ConstantLoudnessInOneBinGivesItsGridValueAndASingleBinRange) {
    morvel::loudness::Histogram h;
    for (int i = 0; i < 1000; ++i) {
        h.add(-23.01f);
    }
    EXPECT_EQ(h.count(1880), 1000u);
    EXPECT_FLOAT_EQ(h.integrated(), -23.0f);
    EXPECT_NEAR(h.range(true), 0.85 * 0.025, 1e-4);
}

TEST(RadarHistogram, ClampsLoudValuesIntoTheLastBin) {
    morvel::loudness::Histogram h;
    h.add(40.0f);
    EXPECT_EQ(h.count(4095), 1u);
}

TEST(RadarHistogram, RangeIsZeroWhenFewerThanTwoValuesPassTheGate) {
    morvel::loudness::Histogram h;
    h.add(-10.0f);
    for (int i = 0; i < 5; ++i) {
        h.add(-69.0f);  // far more than 20 LU below the mean
    }
    EXPECT_EQ(h.range(true), 0.0f);
    EXPECT_EQ(morvel::loudness::Histogram{}.range(true), 0.0f);
}

TEST(RadarHistogram, IntegratedGatesValuesMoreThanTenLUBelowTheMean) {
    morvel::loudness::Histogram h;
    for (int i = 0; i < 100; ++i) {
        h.add(-20.0f);
    }
    for (int i = 0; i < 10000; ++i) {
        h.add(-60.0f);
    }
    EXPECT_NEAR(h.integrated(), -20.0f, 1e-3);
}

TEST(RadarRange, ConstantProgrammeHasTheSingleBinRange) {
    Programme p;
    p.appendSine(8.0, 997, 0.1, 0b000111);
    const Measurement m = measure(p);
    // The first short-term values, smoothed over a partly filled history, fall a few bins lower.
    EXPECT_GT(m.result.range, 0.02f);
    EXPECT_LT(m.result.range, 0.03f);
}

TEST(RadarRange, IsNaNWithOnlyOneShortTermValueAboveTheGate) {
    // The short-term window fills at the very last tick of a 129792-frame stream.
    Programme p;
    p.appendSine(129792.0 / 48000, 997, 0.5, 0b1);
    const Measurement m = measure(p);
    EXPECT_TRUE(std::isnan(m.result.range));
    EXPECT_FALSE(std::isnan(m.result.integrated));
}

TEST(RadarIntegrated, SilenceAroundOneLoudSecondIsIgnored) {
    auto burst = [](double silence) {
        Programme p;
        p.appendSilence(silence);
        p.appendSine(1.0, 997, 0.5, 0b000111);
        p.appendSilence(silence);
        return measure(p).result.integrated;
    };
    const float shortPause = burst(1.0);
    const float longPause = burst(8.0);
    EXPECT_NEAR(longPause, shortPause, 0.01);
    // Three channels at -9.04 LUFS sum to -4.27 LUFS; the ramps of the burst pull it down a little.
    EXPECT_LT(longPause, -4.27f);
    EXPECT_GT(longPause, -6.0f);
}

// ---- Blocks and formats -------------------------------------------------------------------------

TEST(RadarBlocks, ResultsDoNotDependOnHowTheStreamIsCut) {
    Programme p;
    p.appendNoise(1.5, 0.3, 0b111111, 7);
    p.appendSine(2.2, 440, 0.2, 0b010011);
    p.appendSilence(0.4);
    p.appendNoise(0.73, 0.05, 0b100100, 9);
    const Measurement whole = measure(p, p.frames());
    for (const long long block : {1LL, 127LL, 16384LL}) {
        const Measurement cut = measure(p, block);
        EXPECT_EQ(std::memcmp(&whole, &cut, sizeof whole), 0) << "block " << block;
    }
    EXPECT_FALSE(std::isnan(whole.result.integrated));
}

TEST(RadarDecode, TwentyFourBitBigEndianExtremes) {
    const unsigned char max[3] = {0x7F, 0xFF, 0xFF};
    const unsigned char min[3] = {0x80, 0x00, 0x00};
    EXPECT_EQ((morvel::loudness::decodeSample<3, false, true>(max)), 8388607.0f / 8388608.0f);
    EXPECT_EQ((morvel::loudness::decodeSample<3, false, true>(min)), -1.0f);
    const unsigned char maxLe[3] = {0xFF, 0xFF, 0x7F};
    EXPECT_EQ((morvel::loudness::decodeSample<3, false, false>(maxLe)), 8388607.0f / 8388608.0f);
}

TEST(RadarDecode, EveryFormatReadsTheSameValueInBothByteOrders) {
    const std::vector<float> values{0.0f, 0.5f, -0.25f, -1.0f, 0.999f, 1e-3f};
    for (const Format& f : allFormats) {
        const auto bytes = encode(values, f);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const unsigned char* at = bytes.data() + i * static_cast<std::size_t>(f.bytes);
            float decoded = 0;
            switch (f.bytes * 4 + (f.isFloat ? 2 : 0) + (f.bigEndian ? 1 : 0)) {
            case 8:
                decoded = morvel::loudness::decodeSample<2, false, false>(at);
                break;
            case 9:
                decoded = morvel::loudness::decodeSample<2, false, true>(at);
                break;
            case 12:
                decoded = morvel::loudness::decodeSample<3, false, false>(at);
                break;
            case 13:
                decoded = morvel::loudness::decodeSample<3, false, true>(at);
                break;
            case 16:
                decoded = morvel::loudness::decodeSample<4, false, false>(at);
                break;
            case 17:
                decoded = morvel::loudness::decodeSample<4, false, true>(at);
                break;
            case 18:
                decoded = morvel::loudness::decodeSample<4, true, false>(at);
                break;
            case 19:
                decoded = morvel::loudness::decodeSample<4, true, true>(at);
                break;
            case 34:
                decoded = morvel::loudness::decodeSample<8, true, false>(at);
                break;
            case 35:
                decoded = morvel::loudness::decodeSample<8, true, true>(at);
                break;
            default:
                FAIL() << f.name;
            }
            const double tolerance = f.isFloat ? 0.0 : std::ldexp(1.0, 1 - 8 * f.bytes);
            EXPECT_NEAR(decoded, values[i], tolerance) << f.name << " " << values[i];
        }
    }
}

TEST(RadarDecode, NonFiniteFloatsReadAsZero) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float b : bad) {
        const auto bytes = encode({b}, float32le);
        EXPECT_EQ((morvel::loudness::decodeSample<4, true, false>(bytes.data())), 0.0f);
    }
    // A double beyond float range becomes infinite on rounding and reads as 0 as well.
    const auto huge = encode({0.0f}, Format{8, true, false, "f64"});
    std::vector<unsigned char> big(8);
    const auto word = std::bit_cast<std::uint64_t>(1e300);
    for (int i = 0; i < 8; ++i) {
        big[static_cast<std::size_t>(i)] = static_cast<unsigned char>(word >> (8 * i));
    }
    EXPECT_EQ((morvel::loudness::decodeSample<8, true, false>(big.data())), 0.0f);
    EXPECT_EQ(huge.size(), 8u);
}

TEST(RadarDecode, CorruptFloatSamplesLeaveTheLoudnessFinite) {
    Programme p;
    p.appendSine(4.0, 997, 0.5, 0b110111);
    for (std::size_t i = 0; i < p.samples.size(); i += 997) {
        p.samples[i] = std::numeric_limits<float>::quiet_NaN();
    }
    for (std::size_t i = 5; i < p.samples.size(); i += 1231) {
        p.samples[i] = std::numeric_limits<float>::infinity();
    }
    const Measurement m = measure(p);
    EXPECT_TRUE(std::isfinite(m.result.integrated));
    EXPECT_TRUE(std::isfinite(m.result.momentary));
    EXPECT_TRUE(std::isfinite(m.columns[300]));
}

class EveryFormat : public ::testing::TestWithParam<Format> {};

TEST_P(EveryFormat, MeasuresTheSameProgrammeAsFloat) {
    const Format& f = GetParam();
    Programme p;
    p.appendNoise(3.5, 0.25, 0b110111, 3);
    p.appendSine(1.0, 1000, 0.3, 0b000011);
    const Measurement reference = measure(p);
    const Measurement m = measure(encode(p.samples, f), f, p.rate, 4096);
    EXPECT_NEAR(m.result.integrated, reference.result.integrated, 0.01) << f.name;
    EXPECT_NEAR(m.result.momentary, reference.result.momentary, 0.01) << f.name;
    EXPECT_NEAR(m.columns[359], reference.columns[359], 0.01) << f.name;
    if (f.bigEndian) {
        const Format little{f.bytes, f.isFloat, false, f.name};
        const Measurement le = measure(encode(p.samples, little), little, p.rate, 4096);
        EXPECT_EQ(std::memcmp(&le, &m, sizeof m), 0) << f.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(allFormats),
                         [](const ::testing::TestParamInfo<Format>& p) { return std::string(p.param.name); });

// ---- K-weighting ------------------------------------------------------------------------------------

class FilterCoefficients : public ::testing::TestWithParam<double> {};

TEST_P(FilterCoefficients, FollowTheCookbookShelfAndHighPassAtEveryRate) {
    const double fs = GetParam();
    const auto k = morvel::loudness::KWeighting::forRate(fs);
    // High shelf at 1490 Hz, +4.04 dB, slope 0.99, from the general cookbook form.
    const double A = std::pow(10.0, 4.04 / 40);
    double w = 2 * std::numbers::pi * 1490 / fs;
    double s = std::sin(w), c = std::cos(w);
    const double alpha = s / 2 * std::sqrt((A + 1 / A) * (1 / 0.99 - 1) + 2);
    const double q = 2 * std::sqrt(A) * alpha;
    const double a0 = (A + 1) - (A - 1) * c + q;
    EXPECT_DOUBLE_EQ(k.shelf.b0, A * ((A + 1) + (A - 1) * c + q) / a0) << fs;
    EXPECT_DOUBLE_EQ(k.shelf.b1, -2 * A * ((A - 1) + (A + 1) * c) / a0) << fs;
    EXPECT_DOUBLE_EQ(k.shelf.b2, A * ((A + 1) + (A - 1) * c - q) / a0) << fs;
    EXPECT_DOUBLE_EQ(k.shelf.a1, 2 * ((A - 1) - (A + 1) * c) / a0) << fs;
    EXPECT_DOUBLE_EQ(k.shelf.a2, ((A + 1) - (A - 1) * c - q) / a0) << fs;
    // High pass at 38 Hz, Q 0.5.
    w = 2 * std::numbers::pi * 38 / fs;
    s = std::sin(w), c = std::cos(w);
    EXPECT_DOUBLE_EQ(k.highPass.b0, (1 + c) / (2 * (1 + s))) << fs;
    EXPECT_DOUBLE_EQ(k.highPass.b1, -(1 + c) / (1 + s)) << fs;
    EXPECT_EQ(k.highPass.b2, k.highPass.b0) << fs;
    EXPECT_DOUBLE_EQ(k.highPass.a1, -2 * c / (1 + s)) << fs;
    EXPECT_DOUBLE_EQ(k.highPass.a2, (1 - s) / (1 + s)) << fs;
}

INSTANTIATE_TEST_SUITE_P(Rates, FilterCoefficients, ::testing::Values(8000.0, 44100.0, 48000.0, 96000.0, 384000.0));

// ---- The per-frame loop against its plain definition --------------------------------------------

/// The composites of both windows after every tick, from the per-frame steps written out plainly:
/// one slot at a time in slot order, the LFE skipped, each section in transposed direct form II.
std::vector<std::array<double, 2>> plainComposites(const Programme& p, const std::array<int, 6>& map) {
    const auto k = morvel::loudness::KWeighting::forRate(p.rate);
    const std::array<double, 6> weight{1.0, 1.0, 1.0, 0.0, 1.41, 1.41};
    std::array<std::array<double, 4>, 6> z{};
    morvel::loudness::WindowPair windows;
    windows.prepare(p.rate);
    std::vector<std::array<double, 2>> composites{{0.0, 0.0}};
    for (long long f = 0; f < p.frames(); ++f) {
        double power = 0;
        for (std::size_t slot = 0; slot < 6; ++slot) {
            if (weight[slot] == 0.0) {
                continue;
            }
            float sample = p.samples[static_cast<std::size_t>(f) * 6 + static_cast<std::size_t>(map[slot])];
            if (!std::isfinite(sample)) {
                sample = 0;
            }
            const double x = sample;
            auto& m = z[slot];
            const double y = k.shelf.b0 * x + m[0];
            m[0] = k.shelf.b1 * x - k.shelf.a1 * y + m[1];
            m[1] = k.shelf.b2 * x - k.shelf.a2 * y;
            const double v = k.highPass.b0 * y + m[2];
            m[2] = k.highPass.b1 * y - k.highPass.a1 * v + m[3];
            m[3] = k.highPass.b2 * y - k.highPass.a2 * v;
            power += weight[slot] * v * v;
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

struct LaneCase {
    const char* what;
    double rate;
    long long block;
    std::array<int, 6> map;
};

class PerFrameLoop : public ::testing::TestWithParam<LaneCase> {};

TEST_P(PerFrameLoop, BothLaneWidthsMatchThePlainDefinitionExactly) {
    const LaneCase& c = GetParam();
    Programme p;
    p.rate = c.rate;
    p.appendNoise(1.3, 0.4, 0b111111, 11);
    p.appendSine(0.6, 997, 0.7, 0b110101);
    p.appendNoise(0.5, 0.01, 0b011010, 12);
    for (std::size_t i = 3; i < p.samples.size(); i += 7919) {
        p.samples[i] = std::numeric_limits<float>::infinity();
    }
    const auto plain = plainComposites(p, c.map);
    const auto data = encode(p.samples, float32le);

    std::array<Measurement, 2> results;
    for (const bool wide : {true, false}) {
        Engine engine = makeEngine(p.rate, p.frames(), c.map);
        ASSERT_TRUE(engine);
        if (!wide) {
            engine->useNarrowLanes();
        }
        for (long long at = 0; at < p.frames(); at += c.block) {
            const int n = static_cast<int>(std::min(c.block, p.frames() - at));
            ASSERT_TRUE(FalbrinRadarPush(engine.get(), data.data() + at * 24, n, 4, true, false));
            const auto& expected = plain[static_cast<std::size_t>(engine->framesPushed() / 128)];
            ASSERT_EQ(engine->windows().momentary.composite(), expected[0])
                << c.what << (wide ? " wide" : " narrow") << " at frame " << engine->framesPushed();
            ASSERT_EQ(engine->windows().shortTerm.composite(), expected[1])
                << c.what << (wide ? " wide" : " narrow") << " at frame " << engine->framesPushed();
        }
        Measurement& m = results[wide ? 0 : 1];
        ASSERT_TRUE(FalbrinRadarFinish(engine.get(), m.columns.data(), &m.result));
    }
    EXPECT_EQ(std::memcmp(&results[0], &results[1], sizeof results[0]), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PerFrameLoop,
                         ::testing::Values(LaneCase{"48 kHz, film order, odd blocks", 48000, 1001, {0, 2, 1, 5, 3, 4}},
                                           LaneCase{
                                               "44.1 kHz, reversed order, one tick", 44100, 128, {5, 4, 3, 2, 1, 0}},
                                           LaneCase{"8 kHz, smpte order, single frames", 8000, 1, identityMap}));

}  // namespace
