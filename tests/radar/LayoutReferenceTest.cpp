// SPDX-License-Identifier: MIT
// The standards meter's integrated loudness for mono, stereo, 5.1 and 7.1 against libebur128 given
// the same loudspeaker positions: its side surrounds (M+-090, M+-110) weigh 1.41, its rear ones
// (M+-135) 1, as the roles Surround and Rear do.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "BandNoise.hpp"
#include "Ebur128Reference.hpp"
#include "LayoutTestSupport.hpp"

using namespace layouttest;
using radartest::BandNoise;

namespace {

constexpr double silent = -INFINITY;

/// Appends `seconds` of noise whose level on slot k at `t` seconds into the section is
/// `levelDb(k, t)` dB, taken afresh every 16 frames.
void appendNoise(Stream& s, const Layout& layout, BandNoise& noise, double seconds,
                 const std::function<double(int slot, double t)>& levelDb) {
    std::vector<double> gain(static_cast<std::size_t>(s.channels), 0.0);
    s.append(seconds, [&](int position, long long n) {
        const double sample = noise.next(position);
        auto& g = gain[static_cast<std::size_t>(position)];
        if (n % 16 == 0) {
            const double level = levelDb(layout.slotAt(position), static_cast<double>(n) / s.rate);
            g = std::isinf(level) ? 0.0 : metertest::dbfs(level);
        }
        return static_cast<float>(std::clamp(g * sample, -1.0, 1.0));
    });
}

struct Programme {
    const char* name;
    double rate;
    std::function<void(Stream&, const Layout&, BandNoise&)> build;
};

std::vector<Programme> programmes() {
    return {
        Programme{"ChannelsAtLevelsOfTheirOwn", 48000,
                  [](Stream& s, const Layout& layout, BandNoise& noise) {
                      appendNoise(s, layout, noise, 12,
                                  [](int k, double t) { return -20 - 2.0 * k + 4 * std::sin(0.7 * t + k); });
                      appendNoise(s, layout, noise, 12,
                                  [](int k, double t) { return -30 + 1.5 * k + 4 * std::sin(0.9 * t + k); });
                  }},
        Programme{"PhrasesPausesAndSilence", 44100,
                  [](Stream& s, const Layout& layout, BandNoise& noise) {
                      // Phrases on the first slot, an ambience on the others, silence under the
                      // absolute gate and a quiet passage under the relative one.
                      const int last = layout.channels() - 1;
                      for (const double phrase : {-18.0, -24.0, -16.0, -27.0, -20.0}) {
                          appendNoise(s, layout, noise, 3, [&](int k, double t) {
                              const double syllables =
                                  20 * std::log10(0.1 + 0.9 * std::fabs(std::sin(4 * std::numbers::pi * t)));
                              return k == 0 ? phrase + syllables : -38.0 - k;
                          });
                          appendNoise(s, layout, noise, 1,
                                      [&](int k, double) { return k == last && k > 0 ? -40.0 : silent; });
                      }
                      s.append(3, [](int, long long) { return 0.0f; });
                      appendNoise(s, layout, noise, 5, [](int, double) { return -55.0; });
                      appendNoise(s, layout, noise, 6, [](int k, double t) { return -22.0 - k + 3 * std::sin(t); });
                  }},
    };
}

struct ReferenceCase {
    Layout layout;
    std::vector<int> ebur128Types;  // by slot
};

std::vector<ReferenceCase> referenceCases() {
    return {
        {mono, {EBUR128_CENTER}},
        {stereo, {EBUR128_LEFT, EBUR128_RIGHT}},
        {fivePointOne,
         {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND}},
        {sevenPointOne,
         {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_Mp090, EBUR128_Mm090, EBUR128_Mp135,
          EBUR128_Mm135}},
    };
}

struct Combination {
    ReferenceCase reference;
    Programme programme;
};

std::vector<Combination> combinations() {
    std::vector<Combination> all;
    for (const ReferenceCase& r : referenceCases()) {
        for (const Programme& p : programmes()) {
            all.push_back({r, p});
        }
    }
    return all;
}

class LayoutAgainstLibebur128 : public ::testing::TestWithParam<Combination> {};

TEST_P(LayoutAgainstLibebur128, IntegratedWithinFiveHundredths) {
    const Layout& layout = GetParam().reference.layout;
    const Programme& programme = GetParam().programme;
    Stream s;
    s.rate = programme.rate;
    s.channels = layout.channels();
    BandNoise noise(s.channels, s.rate, 11);
    programme.build(s, layout, noise);
    // libebur128 reads the frame by position: each position gets the type of the slot reading it.
    std::vector<int> types(static_cast<std::size_t>(s.channels));
    for (int k = 0; k < s.channels; ++k) {
        types[static_cast<std::size_t>(layout.map[static_cast<std::size_t>(k)])] =
            GetParam().reference.ebur128Types[static_cast<std::size_t>(k)];
    }
    const double reference = radartest::ebur128Integrated(s.samples, s.rate, types);
    ASSERT_TRUE(std::isfinite(reference));
    for (const int threads : {1, 2}) {
        const LayoutRun run = runMeter(s, layout, threads);
        ASSERT_TRUE(run.ok);
        EXPECT_NEAR(run.figures.integrated, reference, 0.05) << threads << " threads";
        RecordProperty("integrated" + std::to_string(threads), std::to_string(run.figures.integrated));
    }
    RecordProperty("libebur128Integrated", std::to_string(reference));
}

INSTANTIATE_TEST_SUITE_P(LayoutsAndProgrammes, LayoutAgainstLibebur128, ::testing::ValuesIn(combinations()),
                         [](const ::testing::TestParamInfo<Combination>& param) {
                             return std::string(param.param.reference.layout.name) + "_" + param.param.programme.name;
                         });

}  // namespace
