// SPDX-License-Identifier: MIT
// The standards meter against signals whose figures are known analytically: the EBU loudness and
// loudness-range test constructions, tones of known peak, and the meter's own invariances.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <tuple>

#include "Bs1770Weighting.hpp"
#include "LoudestWindow.hpp"
#include "MeterTestSupport.hpp"
#include "TruePeak.hpp"

using namespace metertest;
namespace ms = morvel::standards;
using radartest::Programme;

namespace {

// ---- K-weighting ------------------------------------------------------------------------------------

TEST(Bs1770Weighting, At48kHzIsTheTabulatedFilter) {
    const auto k = morvel::standards::bs1770Weighting(48000);
    EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-12);
    EXPECT_EQ(k.highPass.b0, 1.0);
    EXPECT_EQ(k.highPass.b1, -2.0);
    EXPECT_EQ(k.highPass.b2, 1.0);
    EXPECT_NEAR(k.highPass.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR(k.highPass.a2, 0.99007225036621, 1e-12);
}

/// Magnitude of both sections at `frequency` Hz.
double responseDb(const morvel::dsp::KCoefficients& k, double frequency, double rate) {
    const double w = 2 * std::numbers::pi * frequency / rate;
    const auto section = [w](const morvel::dsp::Biquad<double>& s) {
        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        return std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
    };
    return 20 * std::log10(section(k.shelf) * section(k.highPass));
}

TEST(Bs1770Weighting, EveryRateHasTheResponseOf48kHzWellBelowNyquist) {
    // The bilinear transform bends the frequency axis towards Nyquist (it is exact only at each
    // section's corner), so below 32 kHz the shelf's slope slides by up to a few tenths of a dB.
    const auto reference = morvel::standards::bs1770Weighting(48000);
    for (const double rate : {8000.0, 16000.0, 32000.0, 44100.0, 88200.0, 96000.0, 192000.0, 384000.0}) {
        const auto k = morvel::standards::bs1770Weighting(rate);
        const double tolerance = rate >= 32000 ? 0.02 : rate >= 16000 ? 0.07 : 0.25;
        for (const double f : {20.0, 38.0, 100.0, 500.0, 997.0, 1500.0, 2500.0}) {
            if (f > rate / 4) {
                continue;
            }
            EXPECT_NEAR(responseDb(k, f, rate), responseDb(reference, f, 48000), tolerance)
                << rate << " Hz rate, " << f;
        }
        // High above the corner the lift is the prototype's +4 dB at every rate.
        EXPECT_NEAR(responseDb(k, rate * 0.45, rate), 4.0 + 0.0433, 0.12) << rate;
    }
}

// ---- Loudness: the EBU Tech 3341 constructions --------------------------------------------------------

constexpr double off = -300;  // a section of digital silence

struct LoudnessCase {
    const char* name;
    double rate;
    std::vector<std::pair<double, double>> sections;  // seconds, dBFS of a 1 kHz sine (or `off`)
    unsigned mask;
    double integrated;  // NaN: not checked
    double momentaryMax;
    double shortTermMax;
    std::array<double, 6> offsets{};  // dB each slot's tone lies above the section's level
};

/// `sections` `times` over.
std::vector<std::pair<double, double>> repeated(const std::vector<std::pair<double, double>>& sections, int times) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), sections.begin(), sections.end());
    }
    return out;
}

/// The loudness of `seconds` of a sound at `loudness` spread over `window` seconds (or squeezed).
double spread(double loudness, double seconds, double window) { return loudness + 10 * std::log10(seconds / window); }

/// The loudness of a stereo 1 kHz tone at the `sections` (seconds, dBFS) taken together.
double meanLoudness(const std::vector<std::pair<double, double>>& sections) {
    double energy = 0;
    double length = 0;
    for (const auto& [seconds, level] : sections) {
        energy += seconds * std::pow(10.0, level / 10);
        length += seconds;
    }
    return 10 * std::log10(energy / length);
}

class Tech3341 : public ::testing::TestWithParam<LoudnessCase> {};

TEST_P(Tech3341, IntegratedAndMaximaWithinATenthOfALU) {
    const LoudnessCase& c = GetParam();
    Programme p;
    p.rate = c.rate;
    for (const auto& [seconds, level] : c.sections) {
        if (level <= off) {
            p.appendSilence(seconds);
            continue;
        }
        const double step = 2 * std::numbers::pi * 1000 / c.rate;
        // A structured binding reaches the lambda through an init-capture: clang before 16 cannot capture one.
        p.append(seconds, [&c, step, level = level](int slot, long long n) {
            const double amplitude =
                (c.mask >> slot) & 1u ? dbfs(level + c.offsets[static_cast<std::size_t>(slot)]) : 0;
            return static_cast<float>(amplitude * std::sin(step * static_cast<double>(n)));
        });
    }
    const MeterRun run = runMeter(p, 2);
    ASSERT_TRUE(run.ok);
    const auto expectWithinATenth = [](const char* what, double measured, double expected) {
        if (std::isnan(expected)) {
            return;
        }
        EXPECT_NEAR(measured, expected, 0.1) << what;
        RecordProperty(std::string(what) + "Error", std::to_string(measured - expected));
    };
    expectWithinATenth("integrated", run.figures.integrated, c.integrated);
    expectWithinATenth("momentaryMax", run.figures.momentaryMax, c.momentaryMax);
    expectWithinATenth("shortTermMax", run.figures.shortTermMax, c.shortTermMax);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tech3341,
    ::testing::Values(
        // 1 and 2: a stereo tone at -23 and -33 dBFS reads that loudness throughout.
        LoudnessCase{"Case1", 48000, {{20, -23}}, L | R, -23, -23, -23},
        LoudnessCase{"Case2", 48000, {{20, -33}}, L | R, -33, -33, -33},
        // 3: the -36 dBFS stretches fall below the relative gate.
        LoudnessCase{"Case3", 48000, {{10, -36}, {60, -23}, {10, -36}}, L | R, -23, NAN, NAN},
        // 4: the -72 dBFS stretches fall below the absolute gate as well.
        LoudnessCase{"Case4", 48000, {{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}, L | R, -23, NAN, NAN},
        // 5: -26, -20, -26 dBFS: all pass the gates, the power mean is -23.
        LoudnessCase{"Case5", 48000, {{20, -26}, {20.1, -20}, {20, -26}}, L | R, -23, NAN, NAN},
        // 6: five channels at levels of their own, L R -28, C -24, LS RS -30 dBFS, sum to -23; a loud
        // LFE changes nothing.
        LoudnessCase{"Case6", 48000, {{20, -28}}, L | R | C | LS | RS, -23, -23, -23, {0, 0, 4, 0, -2, -2}},
        LoudnessCase{
            "Case6WithLfe", 48000, {{20, -28}}, L | R | C | LFE | LS | RS, -23, -23, -23, {0, 0, 4, 8, -2, -2}},
        // 9: 1.34 s at -20 and 1.66 s at -30 dBFS in turn: every 3 s window holds one of each, so the
        // short-term loudness stays at -23 while the 400 ms blocks reach -20.
        LoudnessCase{"Case9", 48000, repeated({{1.34, -20}, {1.66, -30}}, 5), L | R, NAN, -20, -23},
        // Bursts, starting off the 100 ms grid, as loud as a window of each length: at most 0.3 s
        // lies wholly in a 400 ms block and at most 2.9 s in a 3 s window, and from 0.5 s and 3.1 s
        // on a whole block or window lies in the burst, wherever it starts.
        LoudnessCase{"MomentaryOfA0s1Burst",
                     48000,
                     {{1.05, off}, {0.1, spread(-23, 0.4, 0.1)}, {2.5, off}},
                     L | R,
                     NAN,
                     -23,
                     spread(-23, 0.4, 3)},
        LoudnessCase{"MomentaryOfA0s3Burst",
                     48000,
                     {{0.77, off}, {0.3, spread(-23, 0.4, 0.3)}, {2.5, off}},
                     L | R,
                     NAN,
                     -23,
                     spread(-23, 0.4, 3)},
        LoudnessCase{
            "MomentaryOfA0s5Burst", 44100, {{1.05, off}, {0.5, -23}, {2, off}}, L | R, NAN, -23, spread(-23, 0.5, 3)},
        // 0.2 s of the burst and 0.2 s of the tone around it make -23 in a block.
        LoudnessCase{"MomentaryOfABurstOverATone",
                     48000,
                     {{5, -33}, {0.2, 10 * std::log10(2 * std::pow(10.0, -2.3) - std::pow(10.0, -3.3))}, {5, -33}},
                     L | R,
                     NAN,
                     -23,
                     NAN},
        LoudnessCase{"ShortTermOfA1s5Burst",
                     48000,
                     {{0.77, off}, {1.5, spread(-23, 3, 1.5)}, {3, off}},
                     L | R,
                     NAN,
                     spread(-23, 3, 1.5),
                     -23},
        LoudnessCase{"ShortTermOfA2s9Burst",
                     96000,
                     {{1.23, off}, {2.9, spread(-23, 3, 2.9)}, {3, off}},
                     L | R,
                     NAN,
                     spread(-23, 3, 2.9),
                     -23},
        LoudnessCase{"ShortTermOfA3s1Burst", 48000, {{1.23, off}, {3.1, -23}, {2, off}}, L | R, NAN, -23, -23},
        // The loudest 3 s are the second at -18 and the two after it at -26 dBFS.
        LoudnessCase{"ShortTermOverSteps",
                     48000,
                     {{4, -30}, {1, -18}, {2, -26}, {4, -40}},
                     L | R,
                     NAN,
                     -18,
                     meanLoudness({{1, -18}, {2, -26}})},
        // The same tone at other rates, on the centre alone: one channel reads 3.01 dB lower.
        LoudnessCase{"Mono44k1", 44100, {{20, -20}}, C, -23.01, -23.01, -23.01},
        LoudnessCase{"Mono16k", 16000, {{20, -20}}, C, -23.01, -23.01, -23.01},
        LoudnessCase{"Mono96k", 96000, {{20, -20}}, C, -23.01, -23.01, -23.01},
        LoudnessCase{"Mono384k", 384000, {{12, -20}}, C, -23.01, -23.01, -23.01},
        // Surrounds weigh 1.41 (+1.49 dB); the LFE not at all.
        LoudnessCase{"Surrounds", 48000, {{20, -24.49}}, LS | RS, -23, -23, -23},
        LoudnessCase{"FiveChannels",
                     48000,
                     {{20, -30}},
                     L | R | C | LS | RS | LFE,
                     -30 - 3.0103 + 10 * std::log10(3 + 2 * 1.41),
                     -30 - 3.0103 + 10 * std::log10(3 + 2 * 1.41),
                     -30 - 3.0103 + 10 * std::log10(3 + 2 * 1.41)}),
    [](const ::testing::TestParamInfo<LoudnessCase>& param) { return std::string(param.param.name); });

// ---- The loudest block and window at every start frame ---------------------------------------------

struct Burst {
    double rate;
    double seconds;  // 0.4 or 3: as long as a block or a window
    double offset;   // seconds past 1 s at which it starts; negative: that many frames
};

/// A stereo 1 kHz burst at -23 dBFS on each of L and R, which reads -23 LUFS over a block or window
/// wholly inside it, after 1 s and `offset` of silence and before 2 s of it.
std::pair<Programme, long long> burstProgramme(const Burst& b) {
    Programme p;
    p.rate = b.rate;
    const double lead = 1 + (b.offset < 0 ? -b.offset / b.rate : b.offset);
    p.appendSilence(lead);
    const long long start = p.frames();
    p.appendSine(b.seconds, 1000, dbfs(-23), L | R);
    p.appendSilence(2);
    return {p, start};
}

class BurstMaxima : public ::testing::TestWithParam<Burst> {};

TEST_P(BurstMaxima, ReadTheBurstsLoudnessAndStartWhereverItFalls) {
    const Burst& b = GetParam();
    const auto [p, start] = burstProgramme(b);
    const MeterRun run = runMeter(p, 1);
    ASSERT_TRUE(run.ok);
    const double at = static_cast<double>(start) / b.rate;
    constexpr double fewMs = 0.003;
    EXPECT_NEAR(run.figures.momentaryMax, -23, 0.1);
    EXPECT_NEAR(run.figures.shortTermMax, spread(-23, std::min(b.seconds, 3.0), 3), 0.1);
    EXPECT_EQ(run.layout.momentaryMax, run.figures.momentaryMax);
    EXPECT_EQ(run.layout.shortTermMax, run.figures.shortTermMax);
    if (b.seconds < 3) {
        // Only the block at the burst's start holds all of it; any 3 s window around it holds it all.
        EXPECT_NEAR(run.layout.momentaryMaxAt, at, fewMs);
        EXPECT_GE(run.layout.shortTermMaxAt, at + b.seconds - 3 - fewMs);
        EXPECT_LE(run.layout.shortTermMaxAt, at + fewMs);
    } else {
        // Every block inside is as loud; only the window at the burst's start holds all of it.
        EXPECT_GE(run.layout.momentaryMaxAt, at - fewMs);
        EXPECT_LE(run.layout.momentaryMaxAt, at + b.seconds - 0.4 + fewMs);
        EXPECT_NEAR(run.layout.shortTermMaxAt, at, fewMs);
    }
}

std::vector<Burst> bursts() {
    std::vector<Burst> out;
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const double seconds : {0.4, 3.0}) {
            for (const double offset : {0.0, -1.0, 0.05, 0.137, 0.2501, 0.399}) {
                out.push_back({rate, seconds, offset});
            }
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(OffTheGrid, BurstMaxima, ::testing::ValuesIn(bursts()),
                         [](const ::testing::TestParamInfo<Burst>& param) {
                             const Burst& b = param.param;
                             const std::string offset = b.offset < 0
                                                            ? std::to_string(static_cast<int>(-b.offset)) + "Frame"
                                                            : std::to_string(std::lround(b.offset * 1000)) + "ms";
                             return std::to_string(static_cast<int>(b.rate)) + "Hz" +
                                    std::to_string(std::lround(b.seconds * 10)) + "tenths" + offset;
                         });

TEST(LoudestWindow, MatchesTheDirectSumAtEveryStartHoweverTheFramesArrive) {
    // Frame powers of a wide range, a loud stretch then exact silence and a quiet tail; windows
    // longer and shorter than the blocks the sums restart on, the stream cut at random.
    constexpr long long frames = 60000;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> power(frames);
    for (long long f = 0; f < frames; ++f) {
        const double level = f < 20000 ? 1e3 : (f < 30000 ? 0.0 : 1e-9);
        power[static_cast<std::size_t>(f)] = level * uniform(random) * uniform(random);
    }
    // The direct sums, from prefix sums in long double: far finer than the windows' differences.
    std::vector<long double> prefix(frames + 1, 0.0L);
    for (std::size_t f = 0; f < power.size(); ++f) {
        prefix[f + 1] = prefix[f] + power[f];
    }
    for (const auto& [momentary, shortTerm] : {std::pair{3000LL, 9000LL}, std::pair{4096LL, 12289LL}}) {
        ms::LoudestWindow windows;
        windows.prepare(momentary, shortTerm);
        for (long long at = 0; at < frames;) {
            const long long n = std::min(frames - at, 1 + static_cast<long long>(uniform(random) * 5000));
            windows.add(power.data() + at, n);
            at += n;
        }
        for (const auto& [length, found] :
             {std::pair{momentary, windows.momentary()}, std::pair{shortTerm, windows.shortTerm()}}) {
            long double best = 0;
            long long start = -1;
            for (long long s = 0; s + length <= frames; ++s) {
                const long double sum =
                    prefix[static_cast<std::size_t>(s + length)] - prefix[static_cast<std::size_t>(s)];
                if (sum > best) {
                    best = sum;
                    start = s;
                }
            }
            EXPECT_EQ(found.start, start) << length;
            EXPECT_NEAR(found.sum / static_cast<double>(best), 1.0, 1e-12) << length;
        }
    }
}

TEST(LoudestWindow, WithoutPowerOrACompleteWindowThereIsNone) {
    ms::LoudestWindow windows;
    windows.prepare(100, 1000);
    const std::vector<double> silence(5000, 0.0);
    windows.add(silence.data(), 5000);
    EXPECT_EQ(windows.momentary().start, -1);
    EXPECT_EQ(windows.shortTerm().start, -1);

    ms::LoudestWindow shortStream;
    shortStream.prepare(100, 1000);
    const std::vector<double> loud(999, 1.0);
    shortStream.add(loud.data(), 999);
    EXPECT_EQ(shortStream.momentary().start, 0);  // every block is as loud: the first
    EXPECT_EQ(shortStream.shortTerm().start, -1);
}

TEST(Tech3341, MaximaFollowTheLoudestWindowOfEachLength) {
    // A 0.5 s burst 10 dB up: the momentary maximum sees it whole, the 3 s window a sixth of it.
    Programme p;
    p.appendSine(5, 1000, dbfs(-30), L | R);
    p.appendSine(0.5, 1000, dbfs(-20), L | R);
    p.appendSine(5, 1000, dbfs(-30), L | R);
    const MeterRun run = runMeter(p, 1);
    ASSERT_TRUE(run.ok);
    EXPECT_NEAR(run.figures.momentaryMax, -20, 0.1);
    EXPECT_NEAR(run.figures.shortTermMax, -30 + 10 * std::log10((2.5 + 0.5 * 10) / 3), 0.1);
}

TEST(Tech3341, LfeOnlyOrSilenceHasNoLoudness) {
    Programme p;
    p.appendSine(5, 50, dbfs(-6), LFE);
    MeterRun run = runMeter(p);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(std::isnan(run.figures.integrated));
    EXPECT_TRUE(std::isnan(run.figures.range));
    EXPECT_TRUE(std::isnan(run.figures.momentaryMax));
    EXPECT_TRUE(std::isnan(run.figures.shortTermMax));
    EXPECT_TRUE(std::isnan(run.layout.momentaryMaxAt));
    EXPECT_TRUE(std::isnan(run.layout.shortTermMaxAt));
    EXPECT_NEAR(run.figures.channelSamplePeak[3], -6, 0.01);
    EXPECT_NEAR(run.figures.truePeak, -6, 0.05);

    Programme silence;
    silence.appendSilence(4);
    run = runMeter(silence);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(std::isnan(run.figures.integrated));
    EXPECT_TRUE(std::isnan(run.figures.truePeak));
    EXPECT_TRUE(std::isnan(run.figures.samplePeak));
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(std::isnan(run.figures.channelTruePeak[k]));
    }
}

TEST(Tech3341, MaximaAreNotGated) {
    // Below the absolute gate: no integrated loudness or range, but the loudest block and window
    // are as loud as the tone is.
    for (const double level : {-60.0, -75.0, -80.0}) {
        SCOPED_TRACE(level);
        Programme p;
        p.appendSine(4, 1000, dbfs(level), L | R);
        const MeterRun run = runMeter(p);
        ASSERT_TRUE(run.ok);
        EXPECT_NEAR(run.figures.momentaryMax, level, 0.1);
        EXPECT_NEAR(run.figures.shortTermMax, level, 0.1);
        EXPECT_EQ(std::isnan(run.figures.integrated), level < -70);
        EXPECT_EQ(std::isnan(run.figures.range), level < -70);
    }
}

TEST(Tech3341, OnlyCompleteBlocksAndWindowsAreMeasured) {
    // 0.39 s: no 400 ms block; 2.9 s: blocks, but no 3 s window.
    Programme p;
    p.appendSine(0.39, 1000, dbfs(-20), L);
    MeterRun run = runMeter(p);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(std::isnan(run.figures.integrated));
    EXPECT_TRUE(std::isnan(run.figures.momentaryMax));
    EXPECT_TRUE(std::isnan(run.layout.momentaryMaxAt));
    EXPECT_TRUE(std::isnan(run.layout.shortTermMaxAt));
    EXPECT_NEAR(run.figures.samplePeak, -20, 0.01);

    Programme q;
    q.appendSine(2.9, 1000, dbfs(-20), L | R);
    run = runMeter(q);
    ASSERT_TRUE(run.ok);
    EXPECT_NEAR(run.figures.integrated, -20, 0.1);
    EXPECT_NEAR(run.figures.momentaryMax, -20, 0.1);
    EXPECT_TRUE(std::isnan(run.figures.range));
    EXPECT_TRUE(std::isnan(run.figures.shortTermMax));
    EXPECT_TRUE(std::isnan(run.layout.shortTermMaxAt));
    EXPECT_GE(run.layout.momentaryMaxAt, 0);
    EXPECT_LE(run.layout.momentaryMaxAt, 2.5);
}

// ---- Loudness range: the EBU Tech 3342 constructions ------------------------------------------------

struct RangeCase {
    const char* name;
    double rate;
    std::vector<std::pair<double, double>> sections;  // seconds, dBFS of a 1 kHz stereo sine
    unsigned mask;
    double range;
};

class Tech3342 : public ::testing::TestWithParam<RangeCase> {};

TEST_P(Tech3342, RangeWithinOneLU) {
    const RangeCase& c = GetParam();
    Programme p;
    p.rate = c.rate;
    for (const auto& [seconds, level] : c.sections) {
        if (level <= -200) {
            p.appendSilence(seconds);
        } else {
            p.appendSine(seconds, 1000, dbfs(level), c.mask);
        }
    }
    const MeterRun run = runMeter(p, 3);
    ASSERT_TRUE(run.ok);
    EXPECT_NEAR(run.figures.range, c.range, 1.0);
    RecordProperty("rangeError", std::to_string(run.figures.range - c.range));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tech3342,
    ::testing::Values(RangeCase{"Case1", 48000, {{20, -20}, {20, -30}}, L | R, 10},
                      RangeCase{"Case2", 48000, {{20, -20}, {20, -15}}, L | R, 5},
                      RangeCase{"Case3", 48000, {{20, -40}, {20, -20}}, L | R, 20},
                      RangeCase{"Case4", 48000, {{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}, L | R, 15},
                      // The first case on five channels at 44.1 kHz, and with silence below the
                      // absolute gate between the stretches, which must not widen the range.
                      RangeCase{"FiveChannels44k1", 44100, {{20, -20}, {20, -30}}, L | R | C | LS | RS, 10},
                      RangeCase{"SilenceBetween", 48000, {{20, -20}, {10, -300}, {20, -30}}, L | R, 10},
                      RangeCase{"Constant", 48000, {{30, -23}}, L | R, 0},
                      // Tech 3341's case 9 steps: every 3 s window reads the same.
                      RangeCase{"ConstantFromAlternatingSteps", 48000, repeated({{1.34, -20}, {1.66, -30}}, 10), L | R,
                                0}),
    [](const ::testing::TestParamInfo<RangeCase>& param) { return std::string(param.param.name); });

// ---- Peaks ------------------------------------------------------------------------------------------

/// A 20 ms raised-cosine fade at both ends of `seconds`: a tone that starts or stops with a step
/// rings above its own peak once band-limited, so the peak of a faded tone is its amplitude.
double fade(double t, double seconds) {
    constexpr double ramp = 0.02;
    const double edge = std::min(t, seconds - t);
    return edge >= ramp ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * std::max(edge, 0.0) / ramp);
}

struct ToneCase {
    double rate;
    double frequency;  // Hz
    double phase;      // degrees
    double level;      // dB of the continuous sine's peak
    const radartest::Format* format;
};

std::string toneName(const ToneCase& c) {
    return std::to_string(static_cast<int>(c.rate)) + "Hz_" + std::to_string(static_cast<int>(c.frequency)) + "Hz_" +
           std::to_string(static_cast<int>(c.phase)) + "deg_" + std::to_string(static_cast<int>(c.level)) + "dB_" +
           c.format->name;
}

/// The interpolation filter of ITU-R BS.1770-4 Annex 2: 4x, 48 taps, as its four phases of 12.
constexpr double annexPhases[4][12] = {
    {0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
     0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500},
    {-0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
     0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375},
    {-0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
     0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875},
    {-0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
     0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750},
};

/// The true peak in dB that the Annex's own filter reads from `x`, with silence around it.
double annexTruePeak(const std::vector<double>& x) {
    double peak = 0;
    for (std::size_t n = 0; n < x.size() + 12; ++n) {
        for (const auto& phase : annexPhases) {
            double y = 0;
            for (std::size_t i = 0; i < 12; ++i) {
                if (n >= i && n - i < x.size()) {
                    y += phase[i] * x[n - i];
                }
            }
            peak = std::max(peak, std::fabs(y));
        }
    }
    return 20 * std::log10(peak);
}

class TonePeaks : public ::testing::TestWithParam<ToneCase> {};

/// A faded tone of the case on the left surround only, so the slot after the LFE is the one read.
struct ToneSignal {
    std::vector<unsigned char> data;  // six-channel frames in the case's format
    std::vector<double> stored;       // the tone's samples as the file holds them
};

ToneSignal toneSignal(const ToneCase& c) {
    Programme p;
    p.rate = c.rate;
    const double amplitude = dbfs(c.level);
    const double step = 2 * std::numbers::pi * c.frequency / c.rate;
    const double phase = c.phase * std::numbers::pi / 180;
    p.append(1.0, [&](int channel, long long n) {
        const double t = static_cast<double>(n) / c.rate;
        return channel == 4
                   ? static_cast<float>(fade(t, 1.0) * amplitude * std::sin(step * static_cast<double>(n) + phase))
                   : 0.0f;
    });
    ToneSignal signal{radartest::encode(p.samples, *c.format), {}};
    const double full = std::ldexp(1.0, 8 * c.format->bytes - 1);
    for (std::size_t i = 4; i < p.samples.size(); i += 6) {
        signal.stored.push_back(c.format->isFloat ? p.samples[i]
                                                  : std::min(std::round(p.samples[i] * full), full - 1) / full);
    }
    return signal;
}

TEST_P(TonePeaks, TruePeakIsTheSinesPeakAndSamplePeakItsLargestSample) {
    const ToneCase& c = GetParam();
    const ToneSignal signal = toneSignal(c);
    double largest = 0;
    for (const double sample : signal.stored) {
        largest = std::max(largest, std::fabs(sample));
    }
    const MeterRun run = runMeter(signal.data, *c.format, c.rate, 4096, 2);
    ASSERT_TRUE(run.ok);
    EXPECT_NEAR(run.figures.channelSamplePeak[4], 20 * std::log10(largest), 1e-4);
    EXPECT_EQ(run.figures.samplePeak, run.figures.channelSamplePeak[4]);
    EXPECT_LE(run.figures.channelTruePeak[4], c.level + 0.2);
    EXPECT_GE(run.figures.channelTruePeak[4], c.level - 0.4);
    RecordProperty("truePeakError", std::to_string(run.figures.channelTruePeak[4] - c.level));
    EXPECT_GE(run.figures.channelTruePeak[4], run.figures.channelSamplePeak[4]);
    EXPECT_EQ(run.figures.truePeak, run.figures.channelTruePeak[4]);
    for (const int silent : {0, 1, 2, 3, 5}) {
        EXPECT_TRUE(std::isnan(run.figures.channelTruePeak[silent]));
    }
}

constexpr radartest::Format int24{3, false, false, "int24le"};
constexpr radartest::Format float32{4, true, false, "float32le"};

std::vector<ToneCase> toneCases() {
    return {// Tech 3341's true-peak cases 15 to 18: a quarter, sixth and eighth of the rate with the
            // phases that put the peak between samples.
            ToneCase{48000, 12000, 0, -6, &int24}, ToneCase{48000, 12000, 45, -6, &int24},
            ToneCase{48000, 8000, 60, -6, &int24}, ToneCase{48000, 6000, 67.5, -6, &int24},
            ToneCase{48000, 12000, 45, 0, &int24},
            // Its case 19: samples at full scale, the peak between them 3 dB above it (a float file
            // holds the samples exactly, a 24-bit one a step below).
            ToneCase{48000, 12000, 45, 3, &float32}, ToneCase{48000, 12000, 45, 3, &int24},
            ToneCase{44100, 11025, 45, -6, &int24}, ToneCase{44100, 997, 30, -1, &int24},
            ToneCase{88200, 22050, 45, -6, &int24}, ToneCase{96000, 24000, 45, -6, &int24},
            ToneCase{96000, 997, 10, -3, &int24}, ToneCase{192000, 10000, 45, -6, &int24},
            ToneCase{384000, 12000, 17, -6, &int24}, ToneCase{8000, 2000, 45, -6, &int24},
            ToneCase{32000, 8000, 45, -6, &int24}, ToneCase{22050, 5512.5, 45, -6, &int24},
            // Above 48 kHz, tones high in the band whose peaks sit between samples: a quarter and a
            // sixth of 192 kHz, 0.3 of 88.2 kHz halfway between its points at 3x.
            ToneCase{192000, 48000, 45, -6, &int24}, ToneCase{192000, 32000, 0, -6, &int24},
            ToneCase{88200, 26460, 72, -6, &int24}};
}

INSTANTIATE_TEST_SUITE_P(Tones, TonePeaks, ::testing::ValuesIn(toneCases()),
                         [](const ::testing::TestParamInfo<ToneCase>& param) {
                             std::string name = toneName(param.param);
                             for (char& ch : name) {
                                 if (ch == '.' || ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(Peaks, EachChannelReadsItsOwnThroughTheChannelMap) {
    // Slot k carries a sine at -1 - 2k dBFS; the film order interleaves L C R LS RS LFE.
    const std::array<int, 6> film{0, 2, 1, 5, 3, 4};
    Programme p;
    p.append(1.0, [&](int position, long long n) {
        int slot = 0;
        while (film[static_cast<std::size_t>(slot)] != position) {
            ++slot;
        }
        return static_cast<float>(fade(static_cast<double>(n) / 48000, 1.0) * dbfs(-1 - 2 * slot) *
                                  std::sin((0.05 + 0.01 * slot) * static_cast<double>(n)));
    });
    const auto data = radartest::encode(p.samples, float32);
    const MeterRun run = runMeter(data, float32, 48000, 16384, 4, false, film);
    ASSERT_TRUE(run.ok);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(run.figures.channelSamplePeak[k], -1 - 2 * k, 0.01) << "slot " << k;
        EXPECT_NEAR(run.figures.channelTruePeak[k], -1 - 2 * k, 0.01) << "slot " << k;
    }
    EXPECT_NEAR(run.figures.truePeak, -1, 0.01);
}

TEST(Peaks, InterpolatorPhasesSumToOneAndTheFactorIsTheSmallestOfAtLeastFourReaching192k) {
    using morvel::standards::PeakInterpolator;
    for (const double rate :
         {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 64000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0}) {
        PeakInterpolator interpolator;
        interpolator.prepare(rate);
        const int factor = interpolator.factor();
        EXPECT_GE(rate * factor, 192000.0) << rate;
        EXPECT_GE(factor, 4) << rate;
        if (factor > 4) {
            EXPECT_LT(rate * (factor - 1), 192000.0) << rate;
        }
        for (int p = 1; p < factor; ++p) {
            double sum = 0;
            for (int k = 0; k < PeakInterpolator::taps; ++k) {
                sum += interpolator.phase(p)[k];
            }
            EXPECT_NEAR(sum, 1.0, 1e-6);  // taps in single precision
        }
    }
    EXPECT_EQ(PeakInterpolator::factorFor(8000), 24);
    EXPECT_EQ(PeakInterpolator::factorFor(44100), 5);
    EXPECT_EQ(PeakInterpolator::factorFor(48000), 4);
    EXPECT_EQ(PeakInterpolator::factorFor(88200), 4);
    EXPECT_EQ(PeakInterpolator::factorFor(96000), 4);
    EXPECT_EQ(PeakInterpolator::factorFor(176400), 4);
    EXPECT_EQ(PeakInterpolator::factorFor(192000), 4);
    EXPECT_EQ(PeakInterpolator::factorFor(384000), 4);
}

/// How well an oversampling filter reads: the worst deviation in dB of any phase's gain from 1 up to
/// 0.4 of the input rate (what a point between samples may misread a tone by), and the largest gain
/// of the whole filter from 0.6 of the input rate up to the oversampled Nyquist (the images it
/// lets through), in dB relative to the ideal gain.
struct FilterQuality {
    double passbandRipple = 0;
    double stopband = -INFINITY;
};

/// `phases[p][k]` is tap k of phase p; `position(p, k)` is that tap's place in the whole filter, in
/// oversampled samples.
FilterQuality quality(const std::vector<std::vector<double>>& phases, const std::function<int(int, int)>& position) {
    const auto factor = static_cast<int>(phases.size());
    FilterQuality q;
    for (double f = 0; f <= 0.4; f += 0.0005) {  // cycles per input sample
        for (const auto& phase : phases) {
            std::complex<double> sum = 0;
            for (std::size_t k = 0; k < phase.size(); ++k) {
                sum += phase[k] * std::polar(1.0, -2 * std::numbers::pi * f * static_cast<double>(k));
            }
            q.passbandRipple = std::max(q.passbandRipple, std::fabs(20 * std::log10(std::abs(sum))));
        }
    }
    for (double f = 0.6; f <= factor / 2.0; f += 0.0005) {
        std::complex<double> sum = 0;
        for (int p = 0; p < factor; ++p) {
            const auto& phase = phases[static_cast<std::size_t>(p)];
            for (std::size_t k = 0; k < phase.size(); ++k) {
                const double at = position(p, static_cast<int>(k));
                sum += phase[k] * std::polar(1.0, -2 * std::numbers::pi * f * at / factor);
            }
        }
        q.stopband = std::max(q.stopband, 20 * std::log10(std::abs(sum) / factor));
    }
    return q;
}

TEST(Peaks, TheInterpolationFilterReadsAndRejectsImagesAtLeastAsWellAsTheAnnexsAtTheToneTablesRates) {
    using morvel::standards::PeakInterpolator;
    std::vector<std::vector<double>> annex;
    for (const auto& phase : annexPhases) {
        annex.emplace_back(std::begin(phase), std::end(phase));
    }
    // Output 4n + r of the Annex's filter is phase r over x[n - i]: tap i of phase r is tap 4i + r.
    const FilterQuality reference = quality(annex, [](int r, int i) { return 4 * i + r; });
    EXPECT_GT(reference.passbandRipple, 0.2);  // its 12 taps a phase: about 0.24 dB
    EXPECT_GT(reference.stopband, -41.0);      // and images about 40 dB down
    std::vector<double> rates{176400};         // the tone table's rates, and 176.4 kHz
    for (const ToneCase& tone : toneCases()) {
        rates.push_back(tone.rate);
    }
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    for (const double rate : rates) {
        PeakInterpolator interpolator;
        interpolator.prepare(rate);
        const int factor = interpolator.factor();
        if (factor == 1) {
            continue;  // from 192 kHz the samples are read as they are
        }
        // Phase 0 is the sample itself; tap k of phase p weighs x[n - lookBehind + k].
        std::vector<std::vector<double>> ours{{1.0}};
        for (int p = 1; p < factor; ++p) {
            ours.emplace_back(interpolator.phase(p), interpolator.phase(p) + PeakInterpolator::taps);
        }
        const FilterQuality q = quality(
            ours, [factor](int p, int k) { return p == 0 ? 0 : p + factor * (PeakInterpolator::lookBehind - k); });
        EXPECT_LE(q.passbandRipple, reference.passbandRipple) << rate;
        EXPECT_LE(q.stopband, reference.stopband) << rate;
        RecordProperty(std::to_string(static_cast<int>(rate)) + "Hz",
                       std::to_string(factor) + "x ripple " + std::to_string(q.passbandRipple) + " dB, images " +
                           std::to_string(q.stopband) + " dB");
    }
    RecordProperty("annex", "ripple " + std::to_string(reference.passbandRipple) + " dB, images " +
                                std::to_string(reference.stopband) + " dB");
}

TEST(Peaks, AtTheAnnexsRateTheToneTableReadsCloserThanTheAnnexsFilterReadsIt) {
    double worst = 0;
    double annexWorst = 0;
    for (const ToneCase& c : toneCases()) {
        if (c.rate != 48000) {
            continue;
        }
        const ToneSignal signal = toneSignal(c);
        const MeterRun run = runMeter(signal.data, *c.format, c.rate, 4096, 1);
        ASSERT_TRUE(run.ok);
        worst = std::max(worst, std::fabs(run.figures.channelTruePeak[4] - c.level));
        annexWorst = std::max(annexWorst, std::fabs(annexTruePeak(signal.stored) - c.level));
    }
    EXPECT_LT(worst, annexWorst);
    RecordProperty("worstError", std::to_string(worst));
    RecordProperty("annexWorstError", std::to_string(annexWorst));
}

TEST(Peaks, AClickReadsItsFullHeightAtTheVeryStartAndEnd) {
    // A single full-scale sample as the first and as the last frame: nothing before or after it.
    for (const bool atEnd : {false, true}) {
        Programme p;
        p.append(0.2, [&](int channel, long long n) {
            const long long target = atEnd ? static_cast<long long>(0.2 * 48000) - 1 : 0;
            return channel == 2 && n == target ? -1.0f : 0.0f;
        });
        const MeterRun run = runMeter(p);
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(run.figures.channelSamplePeak[2], 0.0f);
        EXPECT_GE(run.figures.channelTruePeak[2], 0.0f);
        // A lone sample's interpolation peaks on the sample itself.
        const long long target = atEnd ? static_cast<long long>(0.2 * 48000) - 1 : 0;
        EXPECT_EQ(run.layout.truePeakSlot, 2);
        EXPECT_EQ(run.layout.truePeakFrame, target);
        EXPECT_EQ(run.layout.truePeakAt, static_cast<double>(target) / 48000);
    }
}

// ---- Where the true peak lies ---------------------------------------------------------------------

struct PeakPlace {
    const char* name;
    std::vector<std::pair<int, long long>> clicks;  // slot and frame of equal clicks, silence around them
    int slot;                                       // the slot of the earliest one, then the lowest
    long long frame;                                // the frame the peak lies at or after
};

class TruePeakPlace : public ::testing::TestWithParam<PeakPlace> {};

TEST_P(TruePeakPlace, IsTheEarliestOfEqualPeaksThenTheLowestSlotAndItsTickHoldsIt) {
    const PeakPlace& c = GetParam();
    Programme p;
    p.rate = 44100;
    p.append(3.3, [&](int channel, long long n) {
        for (const auto& [slot, frame] : c.clicks) {
            if (slot == channel && frame == n) {
                return 0.8f;
            }
        }
        return 0.0f;
    });
    for (const int threads : {1, 2, 4}) {
        const MeterRun run = runMeter(p, threads, 997);
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(run.layout.truePeakSlot, c.slot) << threads;
        EXPECT_EQ(run.layout.truePeakFrame, c.frame) << threads;
        EXPECT_GE(run.layout.truePeakAt, static_cast<double>(c.frame) / p.rate) << threads;
        EXPECT_LT(run.layout.truePeakAt, static_cast<double>(c.frame + 1) / p.rate) << threads;
        // The largest tick is the stream's true peak, in the tick of its frame (4410 frames each).
        ASSERT_EQ(run.timeline.size(), 33u);
        float largest = -1000;
        for (const FalbrinLoudnessTick& tick : run.timeline) {
            largest = std::max(largest, tick.truePeak);
        }
        EXPECT_EQ(largest, run.layout.truePeak);
        EXPECT_EQ(run.timeline[static_cast<std::size_t>(c.frame / 4410)].truePeak, run.layout.truePeak);
    }
}

INSTANTIATE_TEST_SUITE_P(Clicks, TruePeakPlace,
                         ::testing::Values(PeakPlace{"one", {{3, 70000}}, 3, 70000},
                                           PeakPlace{"earlierInAHigherSlot", {{1, 90001}, {5, 12345}}, 5, 12345},
                                           PeakPlace{"sameFrame", {{4, 44100}, {2, 44100}}, 2, 44100},
                                           // Between two equal samples, just after the tick's first.
                                           PeakPlace{"twoSamples", {{0, 4410 * 7}, {0, 4410 * 7 + 1}}, 0, 4410 * 7}),
                         [](const auto& place) { return std::string(place.param.name); });

TEST(TruePeakPlace, DigitalSilenceHasNone) {
    Programme p;
    p.appendSine(1.0, 997, 0.0, 0);
    const MeterRun run = runMeter(p);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(std::isnan(run.layout.truePeakAt));
    EXPECT_EQ(run.layout.truePeakFrame, -1);
    EXPECT_EQ(run.layout.truePeakSlot, -1);
    ASSERT_EQ(run.timeline.size(), 10u);
    for (const FalbrinLoudnessTick& tick : run.timeline) {
        EXPECT_TRUE(std::isnan(tick.momentary) && std::isnan(tick.shortTerm) && std::isnan(tick.integrated) &&
                    std::isnan(tick.truePeak));
    }
}

// ---- The loudness log -------------------------------------------------------------------------------

TEST(LoudnessLog, TicksCloseEvery100msWithALastShorterOneAndReadTheirWindows) {
    // A tone in L, then 10 dB louder from 6.85 s to the end at 7.25 s: the last, shorter tick's
    // 400 ms are all of the louder part, the tick before it ends 350 ms into it, and the 3 s ending
    // the stream hold 0.4 s of it. Levels relative to the quiet part's, which the K-weighting of
    // each rate reads as its own.
    for (const double rate : {48000.0, 11025.0}) {
        Programme p;
        p.rate = rate;
        const double step = 2 * std::numbers::pi * 997 / rate;
        const auto loud = static_cast<long long>(std::llround(6.85 * rate));
        p.append(7.25, [&](int channel, long long n) {
            const double amplitude = n < loud ? 0.1 : std::sqrt(0.1);
            return channel == 0 ? static_cast<float>(amplitude * std::sin(step * static_cast<double>(n))) : 0.0f;
        });
        const MeterRun run = runMeter(p);
        ASSERT_TRUE(run.ok);
        const auto& ticks = run.timeline;
        ASSERT_EQ(ticks.size(), 73u) << rate;
        const double quiet = ticks[10].momentary;
        ASSERT_NEAR(quiet, -23.0, 0.2) << rate;
        for (std::size_t k = 0; k < 72; ++k) {
            EXPECT_EQ(ticks[k].time, static_cast<double>(k + 1) / 10) << k;
            EXPECT_EQ(std::isnan(ticks[k].momentary), k < 3) << k;
            EXPECT_EQ(std::isnan(ticks[k].shortTerm), k < 29) << k;
            EXPECT_EQ(std::isnan(ticks[k].integrated), k < 3) << k;
            if (k >= 3 && k < 68) {
                EXPECT_NEAR(ticks[k].momentary, quiet, 0.02) << k;
                EXPECT_NEAR(ticks[k].integrated, quiet, 0.02) << k;
            }
            if (k >= 29 && k < 68) {
                EXPECT_NEAR(ticks[k].shortTerm, quiet, 0.02) << k;
            }
            if (k < 68) {
                EXPECT_NEAR(ticks[k].truePeak, -20.0, 0.05) << k;
            }
        }
        EXPECT_NEAR(ticks[71].momentary, quiet + 10 * std::log10((0.05 + 0.35 * 10) / 0.4), 0.05) << rate;
        EXPECT_NEAR(ticks[70].truePeak, -10.0, 0.05) << rate;
        const FalbrinLoudnessTick& last = ticks[72];
        EXPECT_EQ(last.time, static_cast<double>(p.frames()) / rate);
        EXPECT_NEAR(last.momentary, quiet + 10, 0.05) << rate;
        EXPECT_NEAR(last.shortTerm, quiet + 10 * std::log10((2.6 + 0.4 * 10) / 3), 0.05) << rate;
        // The tone cut off at the end overshoots there.
        EXPECT_GE(last.truePeak, -10.05) << rate;
        // The last tick's integrated loudness is the stream's, and the loudest tick its true peak.
        EXPECT_TRUE(std::bit_cast<std::uint32_t>(last.integrated) ==
                    std::bit_cast<std::uint32_t>(run.layout.integrated));
        EXPECT_EQ(ticks[71].integrated, last.integrated);
        float peak = -1000;
        for (const FalbrinLoudnessTick& tick : ticks) {
            peak = std::max(peak, tick.truePeak);
        }
        EXPECT_EQ(peak, run.layout.truePeak);
    }
}

TEST(LoudnessLog, AStreamShorterThanOneTickHasOneAndTheCallsRefuseLikeFinish) {
    Programme p;
    p.appendSine(0.05, 997, 0.1, L);
    const auto data = radartest::encode(p.samples, radartest::float32le);
    const Meter meter(FalbrinMeterCreate(p.rate, p.frames(), radartest::identityMap.data(), 1, nullptr));
    ASSERT_TRUE(meter);
    EXPECT_EQ(FalbrinMeterTickCount(meter.get()), 0);  // no log unless asked for
    EXPECT_FALSE(FalbrinMeterKeepTimeline(nullptr));
    ASSERT_TRUE(FalbrinMeterKeepTimeline(meter.get()));
    EXPECT_EQ(FalbrinMeterTickCount(meter.get()), 1);
    EXPECT_EQ(FalbrinMeterTickCount(nullptr), 0);
    FalbrinLoudnessTick tick{};
    EXPECT_FALSE(FalbrinMeterTimeline(meter.get(), &tick, 1));  // before the last frame
    ASSERT_TRUE(FalbrinMeterPush(meter.get(), data.data(), static_cast<int>(p.frames()), 4, true, false));
    EXPECT_FALSE(FalbrinMeterKeepTimeline(meter.get()));  // too late
    EXPECT_FALSE(FalbrinMeterTimeline(meter.get(), &tick, 0));
    EXPECT_FALSE(FalbrinMeterTimeline(meter.get(), nullptr, 1));
    EXPECT_FALSE(FalbrinMeterTimeline(nullptr, &tick, 1));
    ASSERT_TRUE(FalbrinMeterTimeline(meter.get(), &tick, 1));
    EXPECT_DOUBLE_EQ(tick.time, 0.05);
    EXPECT_TRUE(std::isnan(tick.momentary) && std::isnan(tick.shortTerm) && std::isnan(tick.integrated));
    // The tone cut off at both ends overshoots a little.
    EXPECT_GE(tick.truePeak, -20.05);
    EXPECT_LE(tick.truePeak, -19.5);

    // A meter not asked for the log has none to give, yet the same figures.
    const Meter plain(FalbrinMeterCreate(p.rate, p.frames(), radartest::identityMap.data(), 1, nullptr));
    ASSERT_TRUE(FalbrinMeterPush(plain.get(), data.data(), static_cast<int>(p.frames()), 4, true, false));
    EXPECT_FALSE(FalbrinMeterTimeline(plain.get(), &tick, 1));
    FalbrinMeterLayoutResult withLog;
    FalbrinMeterLayoutResult without;
    std::memset(&withLog, 0, sizeof withLog);  // the padding too, for the comparison
    std::memset(&without, 0, sizeof without);
    ASSERT_TRUE(FalbrinMeterFinishLayout(meter.get(), &withLog) && FalbrinMeterFinishLayout(plain.get(), &without));
    EXPECT_EQ(std::memcmp(&withLog, &without, sizeof withLog), 0);
}

TEST(LoudnessLog, TheNewFieldsFollowTheOldOnesOfTheLayoutResult) {
    // Callers built against the struct before them keep reading the same offsets.
    EXPECT_GT(offsetof(FalbrinMeterLayoutResult, truePeakAt), offsetof(FalbrinMeterLayoutResult, shortTermMaxAt));
    EXPECT_EQ(offsetof(FalbrinMeterLayoutResult, shortTermMaxAt),
              offsetof(FalbrinMeterLayoutResult, momentaryMaxAt) + sizeof(double));
}

// ---- Invariances ------------------------------------------------------------------------------------

Programme programme(double rate, double seconds) {
    Programme p;
    p.rate = rate;
    std::mt19937 random(11);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::array<double, 6> lowPass{};
    p.append(seconds, [&](int c, long long n) {
        const double t = static_cast<double>(n) / rate;
        const double level = dbfs(std::fmod(t, 4.0) < 2 ? -18 - 2 * c : -38);
        auto& state = lowPass[static_cast<std::size_t>(c)];
        state = 0.7 * state + 0.3 * normal(random);
        return static_cast<float>(std::clamp(level * state * 3, -1.0, 1.0));
    });
    return p;
}

bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

void expectIdentical(const FalbrinMeterResult& a, const FalbrinMeterResult& b, const std::string& what) {
    EXPECT_TRUE(sameBits(a.integrated, b.integrated)) << what;
    EXPECT_TRUE(sameBits(a.range, b.range)) << what;
    EXPECT_TRUE(sameBits(a.momentaryMax, b.momentaryMax)) << what;
    EXPECT_TRUE(sameBits(a.shortTermMax, b.shortTermMax)) << what;
    EXPECT_TRUE(sameBits(a.truePeak, b.truePeak)) << what;
    EXPECT_TRUE(sameBits(a.samplePeak, b.samplePeak)) << what;
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(sameBits(a.channelTruePeak[k], b.channelTruePeak[k])) << what << " slot " << k;
        EXPECT_TRUE(sameBits(a.channelSamplePeak[k], b.channelSamplePeak[k])) << what << " slot " << k;
    }
}

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

/// Every figure of the two runs, the positions of the maxima included.
void expectIdentical(const MeterRun& a, const MeterRun& b, const std::string& what) {
    expectIdentical(a.figures, b.figures, what);
    EXPECT_TRUE(sameBits(a.layout.momentaryMaxAt, b.layout.momentaryMaxAt)) << what;
    EXPECT_TRUE(sameBits(a.layout.shortTermMaxAt, b.layout.shortTermMaxAt)) << what;
    EXPECT_TRUE(sameBits(a.layout.truePeakAt, b.layout.truePeakAt)) << what;
    EXPECT_EQ(a.layout.truePeakFrame, b.layout.truePeakFrame) << what;
    EXPECT_EQ(a.layout.truePeakSlot, b.layout.truePeakSlot) << what;
    ASSERT_EQ(a.timeline.size(), b.timeline.size()) << what;
    EXPECT_EQ(std::memcmp(a.timeline.data(), b.timeline.data(), a.timeline.size() * sizeof(FalbrinLoudnessTick)), 0)
        << what;
}

void expectIdentical(const radartest::Measurement& a, const radartest::Measurement& b, const std::string& what) {
    EXPECT_EQ(std::memcmp(a.columns.data(), b.columns.data(), sizeof a.columns), 0) << what;
    EXPECT_TRUE(sameBits(a.result.integrated, b.result.integrated)) << what;
    EXPECT_TRUE(sameBits(a.result.range, b.result.range)) << what;
    EXPECT_TRUE(sameBits(a.result.momentary, b.result.momentary)) << what;
}

// ---- Skipped true-peak stretches ---------------------------------------------------------------------

// Signals on which the true peak's skipping must leave every bit of the maximum as interpolating
// every point does: the peak early (most stretches skipped) or late (few), on a chunk boundary, a
// quarter-rate tone whose peak lies between samples at every phase, full-scale and rising noise
// (the running peak just about each stretch's bound), and a clipped sine's overshoots.
struct SkipCase {
    const char* name;
    double seconds;
    std::function<double(long long n, double rate, std::mt19937& random)> signal;
};

double uniform(std::mt19937& random) { return std::uniform_real_distribution<double>(-1.0, 1.0)(random); }

double quarterRate(long long n, double degrees) {
    return std::sin(std::numbers::pi / 2 * static_cast<double>(n) + degrees * std::numbers::pi / 180);
}

const SkipCase skipCases[] = {
    {"LatePeak", 1.5,
     [](long long n, double rate, std::mt19937& random) {
         const double t = static_cast<double>(n) / rate;
         return t < 1.45 ? 0.1 * uniform(random) : 0.7 * quarterRate(n, 45);
     }},
    {"EarlyPeak", 1.5,
     [](long long n, double rate, std::mt19937& random) {
         const double t = static_cast<double>(n) / rate;
         return t < 0.01 ? 0.9 * quarterRate(n, 45) : 0.3 * uniform(random);
     }},
    {"BurstOnChunkBoundaries", 1.5,
     [](long long n, double, std::mt19937& random) {
         // Bursts centred on frames 4096 and 65536, where the scanner's chunks of those sizes end.
         double burst = 0;
         for (const long long centre : {4096LL, 65536LL}) {
             const double d = static_cast<double>(n - centre);
             burst += std::exp(-d * d / 200) * quarterRate(n, 30);
         }
         return 0.8 * burst + 0.05 * uniform(random);
     }},
    {"QuarterRateAt0Degrees", 0.5, [](long long n, double, std::mt19937&) { return 0.5 * quarterRate(n, 0); }},
    {"QuarterRateAt10Degrees", 0.5, [](long long n, double, std::mt19937&) { return 0.5 * quarterRate(n, 10); }},
    {"QuarterRateAt22Degrees", 0.5, [](long long n, double, std::mt19937&) { return 0.5 * quarterRate(n, 22.5); }},
    {"QuarterRateAt45Degrees", 0.5, [](long long n, double, std::mt19937&) { return 0.5 * quarterRate(n, 45); }},
    {"FullScaleNoise", 1.0, [](long long, double, std::mt19937& random) { return uniform(random); }},
    {"RisingNoise", 1.5,
     [](long long n, double rate, std::mt19937& random) {
         return (0.05 + 0.6 * static_cast<double>(n) / (1.5 * rate)) * uniform(random);
     }},
    {"ClippedSine", 0.5,
     [](long long n, double rate, std::mt19937&) {
         return std::clamp(2.0 * std::sin(2 * std::numbers::pi * 997 * static_cast<double>(n) / rate), -1.0, 1.0);
     }},
};

struct ScannedPeaks {
    float truePeak;
    float samplePeak;
    float gridPeak;
};

/// The peaks of `x` fed in chunks of the sizes in `sizes`, cycled; with `closeEmpty`, the stream's end
/// comes as a further chunk of no samples.
ScannedPeaks scanPeaks(const std::vector<float>& x, const morvel::standards::PeakInterpolator& interpolator,
                       const std::vector<int>& sizes, bool everyPoint, bool closeEmpty = false) {
    morvel::standards::PeakScanner scanner;
    scanner.prepare(interpolator, *std::max_element(sizes.begin(), sizes.end()));
    if (everyPoint) {
        scanner.interpolateEveryPoint();
    }
    std::size_t next = 0;
    for (std::size_t at = 0; at < x.size(); next = (next + 1) % sizes.size()) {
        const std::size_t n = std::min(x.size() - at, static_cast<std::size_t>(sizes[next]));
        scanner.scan(x.data() + at, static_cast<int>(n), !closeEmpty && at + n == x.size());
        at += n;
    }
    if (closeEmpty) {
        scanner.scan(x.data(), 0, true);
    }
    return {scanner.truePeak(), scanner.samplePeak(), scanner.gridPeak()};
}

ScannedPeaks scanPeaks(const std::vector<float>& x, const morvel::standards::PeakInterpolator& interpolator, int chunk,
                       bool everyPoint) {
    return scanPeaks(x, interpolator, std::vector<int>{chunk}, everyPoint);
}

/// Every point of every phase summed tap by tap in the filter's order, silence around the stream, and
/// the first of the largest, samples included, refined: the interpolation at every subdivision from
/// the grid's point before it (none before the stream) to the one after. What the scanner must reproduce bit for bit, however
/// it is fed.
ScannedPeaks directPeaks(const std::vector<float>& x, const morvel::standards::PeakInterpolator& interpolator) {
    using morvel::standards::PeakInterpolator;
    float samplePeak = 0;
    for (const float v : x) {
        samplePeak = std::max(samplePeak, std::fabs(v));
    }
    const auto size = static_cast<long long>(x.size());
    const auto sample = [&](long long at) { return at >= 0 && at < size ? x[static_cast<std::size_t>(at)] : 0.0f; };
    // The magnitude at position q of a grid `steps` to a sample: sample n at q = steps n, else the
    // point of `taps(q - steps n)` between n and n + 1.
    const auto magnitude = [&](long long q, int steps, const auto& taps) {
        const long long n = q >= 0 ? q / steps : -((-q + steps - 1) / steps);
        const auto p = static_cast<int>(q - n * steps);
        if (p == 0) {
            return std::fabs(sample(n));
        }
        const float* h = taps(p);
        float y = 0;
        for (int k = 0; k < PeakInterpolator::taps; ++k) {
            y += h[k] * sample(n - PeakInterpolator::lookBehind + k);
        }
        return std::fabs(y);
    };
    const int factor = interpolator.factor();
    const auto phase = [&](int p) { return interpolator.phase(p); };
    float gridPeak = 0;
    long long first = -1;
    for (long long q = 0; q < size * factor; ++q) {
        if (const float v = magnitude(q, factor, phase); v > gridPeak) {
            gridPeak = v;
            first = q;
        }
    }
    float truePeak = gridPeak;
    if (first >= 0) {
        constexpr int subdivision = PeakInterpolator::subdivision;
        const auto finePhase = [&](int j) { return interpolator.finePhase(j); };
        for (long long j = subdivision * std::max(first - 1, 0LL); j <= subdivision * (first + 1); ++j) {
            truePeak = std::max(truePeak, magnitude(j, factor * subdivision, finePhase));
        }
    }
    return {truePeak, samplePeak, gridPeak};
}

class SkippedStretches : public ::testing::TestWithParam<std::tuple<SkipCase, double>> {};

TEST_P(SkippedStretches, LeaveTheTruePeakAsInterpolatingEveryPoint) {
    const auto& [c, rate] = GetParam();
    std::mt19937 random(7);
    std::vector<float> x(static_cast<std::size_t>(c.seconds * rate));
    for (std::size_t n = 0; n < x.size(); ++n) {
        x[n] = static_cast<float>(c.signal(static_cast<long long>(n), rate, random));
    }
    morvel::standards::PeakInterpolator interpolator;
    interpolator.prepare(rate);
    const ScannedPeaks reference = scanPeaks(x, interpolator, 65536, true);
    EXPECT_GE(reference.truePeak, reference.samplePeak);
    // Periodic signals repeat their largest point to the bit: the first of them is the one refined.
    const ScannedPeaks direct = directPeaks(x, interpolator);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reference.truePeak), std::bit_cast<std::uint32_t>(direct.truePeak));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reference.gridPeak), std::bit_cast<std::uint32_t>(direct.gridPeak));
    for (const int chunk : {65536, 4096, 1000, 37}) {
        for (const bool everyPoint : {false, true}) {
            const ScannedPeaks peaks = scanPeaks(x, interpolator, chunk, everyPoint);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks.truePeak), std::bit_cast<std::uint32_t>(reference.truePeak))
                << "chunks of " << chunk << (everyPoint ? ", every point" : ", skipping") << ": " << peaks.truePeak
                << " against " << reference.truePeak;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks.samplePeak),
                      std::bit_cast<std::uint32_t>(reference.samplePeak));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SkippedStretches,
                         ::testing::Combine(::testing::ValuesIn(skipCases),
                                            ::testing::Values(22050.0, 44100.0, 48000.0, 96000.0, 192000.0)),
                         [](const ::testing::TestParamInfo<std::tuple<SkipCase, double>>& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(param.param))) + "Hz";
                         });

TEST(SkippedStretches, KeepAPeakThatOnlyTheOuterTapsLiftAboveThePeakSoFar) {
    // Two points built on the taps' signs: the first from its central samples alone, the second with
    // smaller central samples but full outer ones. The second is the larger, yet its central sum is
    // below the first: only a skip test that counts the outer taps in full interpolates it.
    using morvel::standards::PeakInterpolator;
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0}) {
        PeakInterpolator interpolator;
        interpolator.prepare(rate);
        const int phase = interpolator.factor() / 2;
        const float* h = interpolator.phase(phase);
        double central = 0;
        double outer = 0;
        for (int k = 0; k < PeakInterpolator::taps; ++k) {
            const bool inner = k >= PeakInterpolator::firstCentral &&
                               k < PeakInterpolator::firstCentral + PeakInterpolator::centralTaps;
            (inner ? central : outer) += std::fabs(static_cast<double>(h[k]));
        }
        const double full = 0.4;
        const double reduced = full * (1 - 0.6 * outer / central);
        ASSERT_GT(reduced * central + full * outer, full * central);
        std::vector<float> x(20000, 0.0f);
        const auto pattern = [&](std::size_t point, double inner, double rest) {
            for (int k = 0; k < PeakInterpolator::taps; ++k) {
                const bool isInner = k >= PeakInterpolator::firstCentral &&
                                     k < PeakInterpolator::firstCentral + PeakInterpolator::centralTaps;
                const double sign = h[k] < 0 ? -1.0 : 1.0;
                x[point - PeakInterpolator::lookBehind + static_cast<std::size_t>(k)] =
                    static_cast<float>(sign * (isInner ? inner : rest));
            }
        };
        pattern(1000, full, 0);
        pattern(15000, reduced, full);
        const ScannedPeaks every = scanPeaks(x, interpolator, 65536, true);
        EXPECT_GT(every.truePeak, static_cast<float>(0.999 * (reduced * central + full * outer))) << rate;
        for (const int chunk : {65536, 4096, 37}) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(scanPeaks(x, interpolator, chunk, false).truePeak),
                      std::bit_cast<std::uint32_t>(every.truePeak))
                << rate << " Hz, chunks of " << chunk;
        }
    }
}

// Chunkings around the scanner's kept history (lookBehind + lookAhead = 23 samples): single samples,
// chunks shorter than, as long as and just beyond it, a meter-sized one, and a mix of all.
struct Chunking {
    const char* name;
    std::vector<int> sizes;  // cycled
};

void PrintTo(const Chunking& chunking, std::ostream* out) { *out << chunking.name; }

const Chunking chunkings[] = {
    {"Single", {1}},      {"Five", {5}},
    {"TwentyTwo", {22}},  {"TwentyThree", {23}},
    {"TwentyFour", {24}}, {"ThirtyFive", {35}},
    {"Large", {4096}},    {"Mixed", {1, 23, 4096, 5, 24, 2, 300, 22, 35, 11, 12, 1000}},
};

class ChunkedPeaks : public ::testing::TestWithParam<Chunking> {};

TEST_P(ChunkedPeaks, MatchEveryPointSummedDirectlyWithThePeakAnywhereAroundAChunkBoundary) {
    // The loudest pair of equal samples, whose point between them is the true peak, at the stream's
    // start, straddling chunk boundaries or just either side of them, and at the end, where the last
    // points read the silence after the stream; quieter noise everywhere else.
    const std::vector<int>& sizes = GetParam().sizes;
    std::vector<std::size_t> boundaries;
    std::size_t length = 0;
    for (std::size_t k = 0; boundaries.size() < 2 * sizes.size() + 3; k = (k + 1) % sizes.size()) {
        length += static_cast<std::size_t>(sizes[k]);
        boundaries.push_back(length);
    }
    length += 40;
    std::vector<std::size_t> pairs = {0, length - 2};
    for (const std::size_t b : {boundaries[0], boundaries[boundaries.size() / 2], boundaries.back()}) {
        // The pair (b - 1, b) straddles the boundary; 12 and 11 either side reach the next and the
        // last points that still read across it.
        for (const long long offset : {-12LL, -11LL, -2LL, -1LL, 0LL, 1LL, 11LL, 12LL}) {
            const long long at = static_cast<long long>(b) + offset;
            if (at >= 0) {
                pairs.push_back(static_cast<std::size_t>(at));
            }
        }
    }
    std::mt19937 random(23);
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        morvel::standards::PeakInterpolator interpolator;
        interpolator.prepare(rate);
        for (const std::size_t pair : pairs) {
            std::vector<float> x(length);
            for (float& v : x) {
                v = static_cast<float>(0.05 * uniform(random));
            }
            x[pair] = x[pair + 1] = -0.6f;
            const ScannedPeaks expected = directPeaks(x, interpolator);
            ASSERT_GT(expected.truePeak, expected.samplePeak);
            for (const bool everyPoint : {false, true}) {
                for (const bool closeEmpty : {false, true}) {
                    const ScannedPeaks peaks = scanPeaks(x, interpolator, sizes, everyPoint, closeEmpty);
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks.truePeak),
                              std::bit_cast<std::uint32_t>(expected.truePeak))
                        << rate << " Hz, pair at " << pair << " of " << length
                        << (everyPoint ? ", every point" : ", skipping") << ": " << peaks.truePeak << " against "
                        << expected.truePeak;
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks.gridPeak),
                              std::bit_cast<std::uint32_t>(expected.gridPeak));
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks.samplePeak),
                              std::bit_cast<std::uint32_t>(expected.samplePeak));
                }
            }
        }
    }
}

TEST_P(ChunkedPeaks, MatchEveryPointSummedDirectlyOnStreamsShorterThanTheKeptHistory) {
    // Every point then reads the silence before or after the stream, or both.
    const std::vector<int>& sizes = GetParam().sizes;
    std::mt19937 random(5);
    for (const double rate : {44100.0, 48000.0, 192000.0}) {
        morvel::standards::PeakInterpolator interpolator;
        interpolator.prepare(rate);
        for (const std::size_t length : {1U, 2U, 5U, 11U, 12U, 13U, 22U, 23U, 24U}) {
            std::vector<float> x(length);
            for (float& v : x) {
                v = static_cast<float>(0.8 * uniform(random));
            }
            const ScannedPeaks expected = directPeaks(x, interpolator);
            for (const bool everyPoint : {false, true}) {
                for (const bool closeEmpty : {false, true}) {
                    const ScannedPeaks peaks = scanPeaks(x, interpolator, sizes, everyPoint, closeEmpty);
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks.truePeak),
                              std::bit_cast<std::uint32_t>(expected.truePeak))
                        << rate << " Hz, " << length << " samples" << (everyPoint ? ", every point" : ", skipping");
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks.gridPeak),
                              std::bit_cast<std::uint32_t>(expected.gridPeak));
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks.samplePeak),
                              std::bit_cast<std::uint32_t>(expected.samplePeak));
                }
            }
        }
    }
}

TEST_P(ChunkedPeaks, RefineTheFirstOfEqualLargestPointsWhenALaterSampleEqualsAPointStillWaitingAtAChunksEnd) {
    // An uneven pair of samples whose largest point lies between grid points, and a sample of exactly
    // that point's magnitude just past its reach, early in the next chunk: the samples of a chunk
    // are taken before the points that waited for it, yet the point, first in the stream, is the one
    // refined (the lone sample's refinement would read its own height).
    const std::vector<int>& sizes = GetParam().sizes;
    std::vector<std::size_t> boundaries;
    std::size_t length = 0;
    for (std::size_t k = 0; boundaries.size() < sizes.size() + 2; k = (k + 1) % sizes.size()) {
        length += static_cast<std::size_t>(sizes[k]);
        boundaries.push_back(length);
    }
    length += 40;
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        morvel::standards::PeakInterpolator interpolator;
        interpolator.prepare(rate);
        for (const std::size_t b : {boundaries[0], boundaries.back()}) {
            if (b < 3) {
                continue;
            }
            for (const std::size_t after : {12U, 13U, 15U}) {
                std::vector<float> x(length + after, 0.0f);
                x[b - 3] = 0.6f;
                x[b - 2] = 0.45f;
                const float point = directPeaks(x, interpolator).gridPeak;
                ASSERT_GT(point, 0.6f);
                x[b - 2 + after] = -point;
                const ScannedPeaks expected = directPeaks(x, interpolator);
                ASSERT_EQ(expected.gridPeak, point);
                ASSERT_GT(expected.truePeak, point) << rate << " Hz";
                for (const bool everyPoint : {false, true}) {
                    const ScannedPeaks peaks = scanPeaks(x, interpolator, sizes, everyPoint);
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks.truePeak),
                              std::bit_cast<std::uint32_t>(expected.truePeak))
                        << rate << " Hz, pair before " << b << ", sample " << after << " on"
                        << (everyPoint ? ", every point" : ", skipping");
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chunkings, ChunkedPeaks, ::testing::ValuesIn(chunkings),
                         [](const ::testing::TestParamInfo<Chunking>& param) { return param.param.name; });

// Tones across the whole band at every rate: what a grid of points misses between them is a matter
// of the tone's frequency relative to the rate, so each fraction of the rate is read at sixteen
// phases and at the one that puts the peaks halfway between the points of the rate's factor (the
// worst for the grid alone where the peaks keep falling at the same place on it). The first and
// last 512 samples fade in and out (a stepped tone rings above its peak).
class BandTones : public ::testing::TestWithParam<std::tuple<double, double>> {};

TEST_P(BandTones, ReadTheirPeakWithinTwoTenthsAboveAndFourTenthsOfADecibelBelowAtAnyPhase) {
    const auto& [rate, fraction] = GetParam();
    morvel::standards::PeakInterpolator interpolator;
    interpolator.prepare(rate);
    const int factor = interpolator.factor();
    std::vector<double> phases{std::numbers::pi / 2 - std::numbers::pi * fraction / factor};
    for (int k = 0; k < 16; ++k) {
        phases.push_back(k * std::numbers::pi / 16);
    }
    constexpr std::size_t length = 4096;
    constexpr std::size_t ramp = 512;
    constexpr double amplitude = 0.5;
    double highest = -INFINITY;
    double lowest = INFINITY;
    for (const double phase : phases) {
        std::vector<float> x(length);
        for (std::size_t n = 0; n < length; ++n) {
            const double edge = static_cast<double>(std::min(n, length - 1 - n));
            const double gain = edge >= ramp ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / ramp);
            x[n] = static_cast<float>(gain * amplitude *
                                      std::sin(2 * std::numbers::pi * fraction * static_cast<double>(n) + phase));
        }
        const double error = 20 * std::log10(scanPeaks(x, interpolator, 1000, false).truePeak / amplitude);
        EXPECT_LE(error, 0.2) << "phase " << phase;
        EXPECT_GE(error, -0.4) << "phase " << phase;
        highest = std::max(highest, error);
        lowest = std::min(lowest, error);
    }
    RecordProperty("errors",
                   std::to_string(factor) + "x: +" + std::to_string(highest) + " / " + std::to_string(lowest));
}

INSTANTIATE_TEST_SUITE_P(RatesAndFractions, BandTones,
                         ::testing::Combine(::testing::Values(8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0,
                                                              88200.0, 96000.0, 176400.0, 192000.0, 384000.0),
                                            ::testing::Values(0.05, 1.0 / 6, 0.25, 0.3, 0.4, 5.0 / 12, 4.0 / 9, 0.45)),
                         [](const ::testing::TestParamInfo<std::tuple<double, double>>& param) {
                             return std::to_string(static_cast<int>(std::get<0>(param.param))) + "Hz_" +
                                    std::to_string(static_cast<int>(std::lround(1000 * std::get<1>(param.param)))) +
                                    "thousandths";
                         });

TEST(SkippedStretches, LeaveEveryChannelsPeaksAsInterpolatingEveryPointForEveryThreadCountAndBlockSize) {
    // Each channel its own case, the loudest in the LFE, so a peak in any slot and at any point of the
    // stream is covered; blocks cutting the stream anywhere, threads splitting the channels anyhow.
    Programme p;
    std::mt19937 random(3);
    p.append(2.0, [&](int channel, long long n) {
        const double t = static_cast<double>(n) / 48000;
        double v = 0;
        switch (channel) {
        case 0:  // late
            v = t < 1.9 ? 0.1 * uniform(random) : 0.6 * quarterRate(n, 45);
            break;
        case 1:  // early
            v = t < 0.02 ? 0.6 * quarterRate(n, 22.5) : 0.2 * uniform(random);
            break;
        case 2:  // on the meter's chunk boundary
            v = 0.5 * std::exp(-std::pow(static_cast<double>(n - 65536), 2) / 200) * quarterRate(n, 10) +
                0.02 * uniform(random);
            break;
        case 3:  // the LFE, loudest of all
            v = 0.95 * std::sin(2 * std::numbers::pi * 60 * t) * (t > 1.0 && t < 1.2 ? 1.0 : 0.3);
            break;
        case 4:
            v = 0.3 * uniform(random);
            break;
        default:
            v = (0.02 + 0.15 * t) * uniform(random);
            break;
        }
        return static_cast<float>(v);
    });
    const auto data = radartest::encode(p.samples, int24);
    const MeterRun reference = runMeter(data, int24, 48000, 65536, 1, true, radartest::identityMap, true);
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(reference.figures.truePeak, reference.figures.channelTruePeak[3]);
    for (const int threads : {1, 2, 3, 4, 8, 15}) {
        for (const long long block : {16384LL, 997LL, 65539LL}) {
            const MeterRun run = runMeter(data, int24, 48000, block, threads, true);
            ASSERT_TRUE(run.ok);
            const std::string what = std::to_string(threads) + " threads, blocks of " + std::to_string(block);
            expectIdentical(run, reference, what);
            expectIdentical(run.radar, reference.radar, what);
        }
    }
}

TEST(Invariance, EveryThreadCountAndBlockSizeGivesTheSameBits) {
    const Programme p = programme(48000, 7.05);  // the log's last tick shorter than the others
    const auto data = radartest::encode(p.samples, int24);
    const MeterRun reference = runMeter(data, int24, p.rate, 16384, 1, true);
    ASSERT_TRUE(reference.ok);
    ASSERT_TRUE(std::isfinite(reference.figures.integrated));
    ASSERT_TRUE(std::isfinite(reference.figures.range));
    for (const int threads : {1, 2, 3, 4, 5, 8, 15}) {
        for (const long long block : {16384LL, 20000LL, 997LL}) {
            const MeterRun run = runMeter(data, int24, p.rate, block, threads, true);
            ASSERT_TRUE(run.ok);
            const std::string what = std::to_string(threads) + " threads, blocks of " + std::to_string(block);
            expectIdentical(run, reference, what);
            expectIdentical(run.radar, reference.radar, what);
        }
    }
    // Frame by frame, on the calling thread only, to keep the test short.
    const MeterRun single = runMeter(data, int24, p.rate, 1, 1, true);
    ASSERT_TRUE(single.ok);
    expectIdentical(single, reference, "blocks of 1");
    expectIdentical(single.radar, reference.radar, "blocks of 1");
}

TEST(Invariance, EveryFormatRateAndChannelMapGivesTheSameBitsOnEveryThreadCount) {
    // Two threads split the filters between the reader and the second thread, and their arithmetic
    // must stay each lane's: every format, segments of a fractional length (11.025 kHz), the samples
    // reaching the slots through a shuffled map, blocks that cut chunks and segments anywhere.
    constexpr std::array<int, 6> shuffled{5, 3, 1, 0, 2, 4};
    for (const double rate : {11025.0, 48000.0}) {
        const Programme p = programme(rate, 5);
        for (const radartest::Format& format : radartest::allFormats) {
            const auto data = radartest::encode(p.samples, format);
            const MeterRun reference = runMeter(data, format, rate, 16384, 1, true, shuffled);
            ASSERT_TRUE(reference.ok) << format.name;
            for (const int threads : {2, 3}) {
                for (const long long block : {16384LL, 997LL}) {
                    const MeterRun run = runMeter(data, format, rate, block, threads, true, shuffled);
                    ASSERT_TRUE(run.ok) << format.name;
                    const std::string what = std::string(format.name) + " at " + std::to_string(rate) + " Hz, " +
                                             std::to_string(threads) + " threads, blocks of " + std::to_string(block);
                    expectIdentical(run, reference, what);
                    expectIdentical(run.radar, reference.radar, what);
                }
            }
        }
    }
    // Frame by frame on two threads: every block a piece of a chunk, many in one segment.
    const Programme p = programme(11025, 1.5);
    const auto data = radartest::encode(p.samples, int24);
    const MeterRun reference = runMeter(data, int24, p.rate, 16384, 1, true, shuffled);
    const MeterRun single = runMeter(data, int24, p.rate, 1, 2, true, shuffled);
    ASSERT_TRUE(reference.ok && single.ok);
    expectIdentical(single, reference, "two threads, blocks of 1");
    expectIdentical(single.radar, reference.radar, "two threads, blocks of 1");
}

TEST(Invariance, AnAttachedRadarReadsExactlyAsWhenPushedItself) {
    for (const radartest::Format& format : radartest::allFormats) {
        for (const double rate : {44100.0, 48000.0}) {
            const Programme p = programme(rate, 6);
            const auto data = radartest::encode(p.samples, format);
            const radartest::Measurement direct = radartest::measure(data, format, rate, 16384);
            for (const int threads : {1, 2, 6}) {
                const MeterRun run = runMeter(data, format, rate, 16384, threads, true);
                ASSERT_TRUE(run.ok) << format.name;
                expectIdentical(run.radar, direct, std::string(format.name) + " " + std::to_string(threads));
            }
        }
    }
}

TEST(Invariance, FormatsOfTheSameSamplesAgree) {
    const Programme p = programme(48000, 6);
    const MeterRun asFloat = runMeter(radartest::encode(p.samples, float32), float32, 48000, 16384, 2);
    ASSERT_TRUE(asFloat.ok);
    for (const radartest::Format& format : radartest::allFormats) {
        const MeterRun run = runMeter(radartest::encode(p.samples, format), format, 48000, 16384, 2);
        ASSERT_TRUE(run.ok) << format.name;
        const double tolerance = format.bytes == 2 ? 0.01 : 1e-4;
        EXPECT_NEAR(run.figures.integrated, asFloat.figures.integrated, tolerance) << format.name;
        EXPECT_NEAR(run.figures.truePeak, asFloat.figures.truePeak, tolerance) << format.name;
    }
}

// ---- The interface ----------------------------------------------------------------------------------

TEST(MeterInterface, CreateRefusesWhatTheRadarRefusesAndBadThreadCounts) {
    const std::array<int, 6> map{0, 1, 2, 3, 4, 5};
    const std::array<int, 6> repeated{0, 1, 2, 3, 4, 4};
    const std::array<int, 6> outside{0, 1, 2, 3, 4, 6};
    const auto refused = [](FalbrinMeter* meter) {
        const bool isNull = meter == nullptr;
        FalbrinMeterDestroy(meter);
        return isNull;
    };
    EXPECT_TRUE(refused(FalbrinMeterCreate(48000, 100, nullptr, 1, nullptr)));
    EXPECT_TRUE(refused(FalbrinMeterCreate(48000, 0, map.data(), 1, nullptr)));
    EXPECT_TRUE(refused(FalbrinMeterCreate(7999.9, 100, map.data(), 1, nullptr)));
    EXPECT_TRUE(refused(FalbrinMeterCreate(384000.5, 100, map.data(), 1, nullptr)));
    EXPECT_TRUE(refused(FalbrinMeterCreate(NAN, 100, map.data(), 1, nullptr)));
    EXPECT_TRUE(refused(FalbrinMeterCreate(INFINITY, 100, map.data(), 1, nullptr)));
    EXPECT_TRUE(refused(FalbrinMeterCreate(48000, 100, repeated.data(), 1, nullptr)));
    EXPECT_TRUE(refused(FalbrinMeterCreate(48000, 100, outside.data(), 1, nullptr)));
    EXPECT_TRUE(refused(FalbrinMeterCreate(48000, 100, map.data(), 0, nullptr)));
    EXPECT_TRUE(refused(FalbrinMeterCreate(48000, 100, map.data(), 65, nullptr)));
    EXPECT_FALSE(refused(FalbrinMeterCreate(8000, 1, map.data(), 64, nullptr)));
    EXPECT_FALSE(refused(FalbrinMeterCreate(384000, 1, map.data(), 1, nullptr)));

    // An attached radar must match the meter's stream and be untouched.
    const radartest::Engine radar = radartest::makeEngine(48000, 100);
    const std::array<int, 6> film{0, 2, 1, 5, 3, 4};
    EXPECT_TRUE(refused(FalbrinMeterCreate(48000, 101, map.data(), 1, radar.get())));
    EXPECT_TRUE(refused(FalbrinMeterCreate(44100, 100, map.data(), 1, radar.get())));
    EXPECT_TRUE(refused(FalbrinMeterCreate(48000, 100, film.data(), 1, radar.get())));
    const short frame[6] = {};
    ASSERT_TRUE(FalbrinRadarPush(radar.get(), frame, 1, 2, false, false));
    EXPECT_TRUE(refused(FalbrinMeterCreate(48000, 100, map.data(), 1, radar.get())));
}

TEST(MeterInterface, PushAndFinishRefuseLikeTheRadar) {
    const std::array<int, 6> map{0, 1, 2, 3, 4, 5};
    const Meter meter(FalbrinMeterCreate(48000, 999, map.data(), 2, nullptr));
    ASSERT_TRUE(meter);
    const std::vector<short> zeros(6 * 1000, 0);
    FalbrinMeterResult out{};
    EXPECT_FALSE(FalbrinMeterPush(nullptr, zeros.data(), 1, 2, false, false));
    EXPECT_FALSE(FalbrinMeterPush(meter.get(), nullptr, 1, 2, false, false));
    EXPECT_FALSE(FalbrinMeterPush(meter.get(), zeros.data(), 0, 2, false, false));
    EXPECT_FALSE(FalbrinMeterPush(meter.get(), zeros.data(), 1000, 2, false, false));
    EXPECT_FALSE(FalbrinMeterPush(meter.get(), zeros.data(), 1, 8, false, false));
    EXPECT_FALSE(FalbrinMeterPush(meter.get(), zeros.data(), 1, 2, true, false));
    EXPECT_FALSE(FalbrinMeterPush(meter.get(), zeros.data(), 1, 5, false, false));
    EXPECT_FALSE(FalbrinMeterFinish(meter.get(), &out));
    EXPECT_TRUE(FalbrinMeterPush(meter.get(), zeros.data(), 998, 2, false, false));
    EXPECT_FALSE(FalbrinMeterFinish(meter.get(), &out));
    EXPECT_FALSE(FalbrinMeterFinish(meter.get(), nullptr));
    EXPECT_TRUE(FalbrinMeterPush(meter.get(), zeros.data(), 1, 2, false, false));
    EXPECT_FALSE(FalbrinMeterPush(meter.get(), zeros.data(), 1, 2, false, false));
    ASSERT_TRUE(FalbrinMeterFinish(meter.get(), &out));
    FalbrinMeterResult again{};
    ASSERT_TRUE(FalbrinMeterFinish(meter.get(), &again));
    expectIdentical(out, again, "second finish");
    EXPECT_FALSE(FalbrinMeterFinish(nullptr, &out));
    FalbrinMeterDestroy(nullptr);
}

TEST(MeterInterface, AnAttachedRadarIsTheMetersUntilItHasTakenEveryFrame) {
    const std::array<int, 6> map{0, 1, 2, 3, 4, 5};
    const std::vector<short> zeros(6 * 1000, 0);
    std::array<float, 360> columns{};
    FalbrinRadarResult result{};
    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        const radartest::Engine radar = radartest::makeEngine(48000, 1000);
        const Meter meter(FalbrinMeterCreate(48000, 1000, map.data(), threads, radar.get()));
        ASSERT_TRUE(meter);
        EXPECT_EQ(FalbrinMeterCreate(48000, 1000, map.data(), threads, radar.get()), nullptr) << "a second meter";
        ASSERT_TRUE(FalbrinMeterPush(meter.get(), zeros.data(), 999, 2, false, false));
        EXPECT_FALSE(FalbrinRadarPush(radar.get(), zeros.data(), 1, 2, false, false));
        EXPECT_FALSE(FalbrinRadarFinish(radar.get(), columns.data(), &result));
        ASSERT_TRUE(FalbrinMeterPush(meter.get(), zeros.data(), 1, 2, false, false));
        // Every frame is in: the radar is its owner's again, while the meter still lives.
        EXPECT_TRUE(FalbrinRadarFinish(radar.get(), columns.data(), &result));
    }
}

TEST(MeterInterface, ARadarDestroyedWhileItsMeterFeedsItIsReleasedByTheMeter) {
    // Run under AddressSanitizer in CI: neither order of destruction may touch freed memory.
    const std::array<int, 6> map{0, 1, 2, 3, 4, 5};
    const std::vector<short> zeros(6 * 70000, 0);
    for (const int threads : {1, 2, 3, 8}) {
        for (const int pushed : {0, 70000, 100000}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(pushed) + " frames");
            FalbrinRadar* radar = FalbrinRadarCreate(48000, 100000, map.data());
            FalbrinMeter* meter = FalbrinMeterCreate(48000, 100000, map.data(), threads, radar);
            ASSERT_NE(meter, nullptr);
            FalbrinRadarDestroy(radar);  // before the meter has taken every frame
            for (int done = 0; done < pushed;) {
                const int count = std::min(70000, pushed - done);
                ASSERT_TRUE(FalbrinMeterPush(meter, zeros.data(), count, 2, false, false));
                done += count;
            }
            FalbrinMeterResult out{};
            EXPECT_EQ(FalbrinMeterFinish(meter, &out), pushed == 100000);
            FalbrinMeterDestroy(meter);
        }
    }
}

TEST(MeterInterface, DestroyingAMeterHalfWayThroughItsStreamReturns) {
    // As when an analysis is cancelled: the threads, one waiting for the next chunk, must leave.
    const std::array<int, 6> map{0, 1, 2, 3, 4, 5};
    const std::vector<short> zeros(6 * 70000, 0);
    for (const int threads : {1, 2, 3, 8}) {
        for (const int pushed : {0, 1, 70000}) {
            FalbrinMeter* meter = FalbrinMeterCreate(48000, 480000, map.data(), threads, nullptr);
            ASSERT_NE(meter, nullptr);
            if (pushed > 0) {
                EXPECT_TRUE(FalbrinMeterPush(meter, zeros.data(), pushed, 2, false, false));
            }
            FalbrinMeterDestroy(meter);
        }
    }
}

}  // namespace
