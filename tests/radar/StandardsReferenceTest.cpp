// SPDX-License-Identifier: MIT
// The standards meter, through its C interface, against two independent meters on the same
// generated programmes: libebur128's integrated loudness (called in process) and ffmpeg's ebur128
// filter (run as a process, fed the raw samples), whose loudness range follows the same Tech 3342
// steps. The programmes are built like real ones: dialogue phrases with pauses, level steps,
// quiet passages under the relative gate and silence under the absolute one, fades, music cues,
// surrounds and LFE at levels of their own, at 44.1, 48 and 96 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "BandNoise.hpp"
#include "Ebur128Reference.hpp"
#include "MeterTestSupport.hpp"
#include "Process.hpp"

using namespace metertest;
using radartest::Programme;

namespace {

constexpr double silent = -INFINITY;

/// Six independent noise sources of programme-like bandwidth.
class ProgrammeNoise : public radartest::BandNoise {
public:
    ProgrammeNoise(double rate, std::uint64_t seed) : BandNoise(6, rate, seed) {}
};

/// Appends `seconds` of noise whose level on channel c at `t` seconds into the section is
/// `levelDb(c, t)` dB (−∞ for silence), taken afresh every 16 frames.
void appendNoise(Programme& p, ProgrammeNoise& noise, double seconds,
                 const std::function<double(int channel, double t)>& levelDb) {
    std::array<double, 6> gain{};
    p.append(seconds, [&](int c, long long n) {
        const double sample = noise.next(c);  // every channel's source runs, silent or not
        auto& g = gain[static_cast<std::size_t>(c)];
        if (n % 16 == 0) {
            const double level = levelDb(c, static_cast<double>(n) / p.rate);
            g = std::isinf(level) ? 0.0 : dbfs(level);
        }
        return static_cast<float>(std::clamp(g * sample, -1.0, 1.0));
    });
}

/// Speech-like syllables: the level `peak` dB at the top of each of four syllables a second.
double syllables(double peak, double t) {
    return peak + 20 * std::log10(0.1 + 0.9 * std::fabs(std::sin(4 * std::numbers::pi * t)));
}

/// Dialogue on the centre: phrases of 3 s at the given levels, a second's pause after each, under
/// an ambience of `ambience` dB on the surrounds and a rumble on the LFE.
void appendDialogue(Programme& p, ProgrammeNoise& noise, const std::vector<double>& phrases, double ambience) {
    for (const double phrase : phrases) {
        appendNoise(p, noise, 3, [&](int c, double t) {
            return c == 2 ? syllables(phrase, t) : c >= 4 ? ambience : c == 3 ? ambience + 6 : silent;
        });
        appendNoise(p, noise, 1, [&](int c, double) { return c >= 4 ? ambience : silent; });
    }
}

/// A music cue on the fronts: a chord of three tones at `level` dB each, with the noise 12 dB down.
void appendChord(Programme& p, ProgrammeNoise& noise, double seconds, double level, double startLevel) {
    p.append(seconds, [&](int c, long long n) {
        const double t = static_cast<double>(n) / p.rate;
        const double sample = noise.next(c);
        if (c != 0 && c != 1) {
            return 0.0f;
        }
        const double ramp = std::min(1.0, t / 2);  // from `startLevel` to `level` in the first 2 s
        const double gain = dbfs(startLevel + (level - startLevel) * ramp);
        double tone = 0;
        for (const double f : {220.0, 277.18, 329.63}) {
            tone += std::sin(2 * std::numbers::pi * (f * (1 + 0.002 * c)) * t);
        }
        return static_cast<float>(gain * (tone + dbfs(-12) * sample));
    });
}

struct ProgrammeCase {
    const char* name;
    double rate;
    std::function<void(Programme&, ProgrammeNoise&)> build;
};

std::vector<ProgrammeCase> programmes() {
    return {
        ProgrammeCase{"DialogueWithMusicCues", 48000,
                      [](Programme& p, ProgrammeNoise& noise) {
                          appendDialogue(p, noise, {-18, -22, -16, -25, -20, -19}, -42);
                          appendChord(p, noise, 12, -24, -40);
                          appendDialogue(p, noise, {-21, -17, -23, -18}, -38);
                          appendChord(p, noise, 8, -30, -30);
                      }},
        ProgrammeCase{"LevelSteps44k1", 44100,
                      [](Programme& p, ProgrammeNoise& noise) {
                          for (const double level : {-20.0, -26.0, -16.0, -31.0, -22.0, -36.0, -18.0, -24.0, -28.0}) {
                              appendNoise(p, noise, 5, [&](int c, double) { return c < 3 ? level : silent; });
                          }
                      }},
        ProgrammeCase{"QuietPassagesAndSilence", 48000,
                      [](Programme& p, ProgrammeNoise& noise) {
                          // Five channels of noise read some 7 LU above the level of each.
                          const auto all = [](double level) {
                              return [level](int c, double) { return c == 3 ? silent : level; };
                          };
                          appendNoise(p, noise, 10, all(-28));
                          appendNoise(p, noise, 8, all(-58));  // under both relative gates
                          p.appendSilence(6);                  // under the absolute gate
                          appendNoise(p, noise, 10, all(-32));
                          appendNoise(p, noise, 10, all(-44));  // under the integrated's gate only
                          appendNoise(p, noise, 6, all(-85));   // under the absolute gate, not silent
                          appendNoise(p, noise, 10, all(-30));
                      }},
        ProgrammeCase{"FadesAt96k", 96000,
                      [](Programme& p, ProgrammeNoise& noise) {
                          appendNoise(p, noise, 20, [](int c, double t) { return c == 3 ? silent : -50 + 1.6 * t; });
                          appendNoise(p, noise, 10, [](int c, double) { return c == 3 ? silent : -18.0; });
                          appendNoise(p, noise, 12, [](int c, double t) { return c == 3 ? silent : -18 - 2.5 * t; });
                      }},
        ProgrammeCase{"ChannelsAtLevelsOfTheirOwn", 48000,
                      [](Programme& p, ProgrammeNoise& noise) {
                          // L R C LFE LS RS, then the surrounds come up 8 dB and the centre drops.
                          const std::array<double, 6> first{-20, -23, -17, -10, -28, -31};
                          const std::array<double, 6> second{-20, -23, -27, -14, -20, -23};
                          appendNoise(p, noise, 20, [&](int c, double t) {
                              return first[static_cast<std::size_t>(c)] + 4 * std::sin(0.7 * t + c);
                          });
                          appendNoise(p, noise, 20, [&](int c, double t) {
                              return second[static_cast<std::size_t>(c)] + 4 * std::sin(0.9 * t + c);
                          });
                      }},
        ProgrammeCase{"WideMusicAt44k1", 44100,
                      [](Programme& p, ProgrammeNoise& noise) {
                          appendChord(p, noise, 10, -14, -40);
                          appendNoise(p, noise, 10,
                                      [](int c, double t) { return c == 3 ? silent : syllables(-38, t); });
                          appendChord(p, noise, 10, -20, -20);
                          appendDialogue(p, noise, {-30, -34, -28}, -50);
                          appendChord(p, noise, 8, -12, -30);
                      }},
    };
}

Programme build(const ProgrammeCase& c) {
    Programme p;
    p.rate = c.rate;
    ProgrammeNoise noise(c.rate, 7);
    c.build(p, noise);
    return p;
}

/// The figures of ffmpeg's ebur128 filter as its summary prints them (a tenth of a LU).
struct PeerFigures {
    std::optional<double> integrated;
    std::optional<double> range;
    std::string log;
};

PeerFigures ffmpegFigures(const Programme& p) {
    std::string raw(p.samples.size() * sizeof(float), '\0');
    std::memcpy(raw.data(), p.samples.data(), raw.size());
    const auto result = falbrin::test::runProcess(
        {"ffmpeg", "-hide_banner", "-nostats", "-f", "f32le", "-ar", std::to_string(static_cast<int>(p.rate)), "-ac",
         "6", "-channel_layout", "5.1", "-i", "-", "-af", "ebur128=framelog=verbose", "-f", "null", "-"},
        raw);
    PeerFigures figures;
    figures.log = result.err;
    const std::size_t summary = result.err.rfind("Summary:");
    if (result.exitStatus != 0 || summary == std::string::npos) {
        return figures;
    }
    const std::string text = result.err.substr(summary);
    std::smatch match;
    if (std::regex_search(text, match, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)"))) {
        figures.integrated = std::stod(match[1]);
    }
    if (std::regex_search(text, match, std::regex(R"(LRA:\s+([0-9.]+) LU)"))) {
        figures.range = std::stod(match[1]);
    }
    return figures;
}

class AgainstPeerMeters : public ::testing::TestWithParam<ProgrammeCase> {};

TEST_P(AgainstPeerMeters, IntegratedWithinFiveHundredthsOfLibebur128) {
    const Programme p = build(GetParam());
    const radartest::Ebur128Figures reference = radartest::ebur128Figures(p);
    ASSERT_TRUE(std::isfinite(reference.integrated));
    const MeterRun run = runMeter(p, 4);
    ASSERT_TRUE(run.ok);
    EXPECT_NEAR(run.figures.integrated, reference.integrated, 0.05);
    RecordProperty("integrated", std::to_string(run.figures.integrated));
    RecordProperty("libebur128Integrated", std::to_string(reference.integrated));
    RecordProperty("libebur128Range", std::to_string(reference.range));
}

TEST_P(AgainstPeerMeters, RangeWithinThreeTenthsAndIntegratedWithinATenthOfFfmpeg) {
    const Programme p = build(GetParam());
    const PeerFigures peer = ffmpegFigures(p);
    ASSERT_TRUE(peer.integrated && peer.range) << peer.log;
    const MeterRun run = runMeter(p, 3);
    ASSERT_TRUE(run.ok);
    // ffmpeg prints tenths, so its rounding adds up to 0.05 to each difference.
    EXPECT_NEAR(run.figures.range, *peer.range, 0.3);
    EXPECT_NEAR(run.figures.integrated, *peer.integrated, 0.1);
    RecordProperty("range", std::to_string(run.figures.range));
    RecordProperty("ffmpegRange", std::to_string(*peer.range));
    RecordProperty("ffmpegIntegrated", std::to_string(*peer.integrated));
}

INSTANTIATE_TEST_SUITE_P(Programmes, AgainstPeerMeters, ::testing::ValuesIn(programmes()),
                         [](const ::testing::TestParamInfo<ProgrammeCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
