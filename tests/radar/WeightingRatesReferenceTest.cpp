// SPDX-License-Identifier: MIT
// The standards meter's K-weighting at rates other than 48 kHz against libebur128's. The two differ
// by a gain that changes with the rate: ours keeps the 48 kHz table's high-pass gain (+0.043 dB) at
// every rate, libebur128's does not (bench/KWeightingRates.cpp measures both against the table, ours
// the closer at every rate); from 32 kHz up the two meters stay within 0.05 LU of each other.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "Ebur128Reference.hpp"
#include "MeterTestSupport.hpp"

using namespace metertest;
using radartest::Programme;

namespace {

/// Three seconds of pink noise (Paul Kellet's economy filter of white noise) on L R C, each its own,
/// the other channels silent, or of a sine on them where `tone` is set.
Programme programme(double rate, double tone) {
    Programme p;
    p.rate = rate;
    std::mt19937 random(9);
    std::normal_distribution<double> white(0.0, 1.0);
    std::array<std::array<double, 3>, 3> state{};
    p.append(3, [&](int c, long long n) {
        if (c > 2) {
            return 0.0f;
        }
        if (tone > 0) {
            return static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * tone * static_cast<double>(n) / rate + c));
        }
        auto& b = state[static_cast<std::size_t>(c)];
        const double w = white(random);
        b[0] = 0.99765 * b[0] + w * 0.0990460;
        b[1] = 0.96300 * b[1] + w * 0.2965164;
        b[2] = 0.57000 * b[2] + w * 1.0526913;
        return static_cast<float>(0.05 * (b[0] + b[1] + b[2] + w * 0.1848));
    });
    return p;
}

class WeightingRates : public ::testing::TestWithParam<double> {};

TEST_P(WeightingRates, PinkNoiseAndTonesReadWithinFiveHundredthsOfLibebur128) {
    const double rate = GetParam();
    for (const double tone : {0.0, 100.0, 997.0, 15000.0}) {
        const Programme p = programme(rate, tone);
        const radartest::Ebur128Figures reference = radartest::ebur128Figures(p);
        ASSERT_TRUE(std::isfinite(reference.integrated));
        const MeterRun run = runMeter(p, 2);
        ASSERT_TRUE(run.ok);
        EXPECT_NEAR(run.figures.integrated, reference.integrated, 0.05) << (tone > 0 ? "tone " : "pink noise ") << tone;
        if (tone == 0) {
            RecordProperty("pinkNoiseOursMinusLibebur128",
                           std::to_string(run.figures.integrated - reference.integrated));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FromThirtyTwoKilohertzUp, WeightingRates,
                         ::testing::Values(32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0),
                         [](const ::testing::TestParamInfo<double>& param) {
                             return std::to_string(static_cast<int>(param.param)) + "Hz";
                         });

}  // namespace
