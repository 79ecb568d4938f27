// SPDX-License-Identifier: MIT
// Cross-checks the engine against an independent meter, Debian's libebur128, on generated 5.1
// programmes with level changes and quiet passages that exercise both gates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "Ebur128Reference.hpp"

using namespace radartest;

namespace {

double dbfs(double db) { return std::pow(10.0, db / 20); }

constexpr unsigned L = 1u << 0, R = 1u << 1, C = 1u << 2, LFE = 1u << 3, LS = 1u << 4, RS = 1u << 5;

struct ProgrammeCase {
    const char* name;
    double rate;
    std::function<void(Programme&)> build;
};

class AgainstReferenceMeter : public ::testing::TestWithParam<ProgrammeCase> {};

TEST_P(AgainstReferenceMeter, IntegratedLoudnessAgreesWithinATenthOfALU) {
    const ProgrammeCase& c = GetParam();
    Programme p;
    p.rate = c.rate;
    c.build(p);
    const Ebur128Figures reference = ebur128Figures(p);
    ASSERT_TRUE(std::isfinite(reference.integrated)) << c.name;
    const Measurement m = measure(p);
    EXPECT_NEAR(m.result.integrated, reference.integrated, 0.1) << c.name;
    // The range is taken on 128-frame ticks of smoothed windows rather than on 100 ms steps, so on
    // programmes this short it differs from the reference by a few LU; it is recorded, not compared.
    EXPECT_GT(m.result.range, 0.0f) << c.name;
    RecordProperty(std::string(c.name) + "_integrated",
                   std::to_string(m.result.integrated) + " vs " + std::to_string(reference.integrated));
    RecordProperty(std::string(c.name) + "_range",
                   std::to_string(m.result.range) + " vs " + std::to_string(reference.range));
}

INSTANTIATE_TEST_SUITE_P(
    Programmes, AgainstReferenceMeter,
    ::testing::Values(ProgrammeCase{"NoiseWithQuietPassages", 48000,
                                    [](Programme& p) {
                                        p.appendNoise(6, dbfs(-18), L | R | C | LS | RS, 1);
                                        p.appendNoise(4, dbfs(-45), L | R | C | LS | RS, 2);  // below the relative gate
                                        p.appendSilence(3);                                   // below the absolute gate
                                        p.appendNoise(5, dbfs(-24), L | R | C | LS | RS, 3);
                                        p.appendNoise(4, dbfs(-30), C, 4);
                                    }},
                      ProgrammeCase{"TonesOnDifferentChannels", 48000,
                                    [](Programme& p) {
                                        p.appendSine(5, 1000, dbfs(-12), L);
                                        p.appendSine(5, 440, dbfs(-20), RS);
                                        p.appendSine(4, 3000, dbfs(-26), C | LS);
                                        p.appendSilence(2);
                                        p.appendSine(5, 100, dbfs(-10), L | R);
                                    }},
                      ProgrammeCase{"DialogueOverAmbience", 48000,
                                    [](Programme& p) {
                                        for (unsigned i = 0; i < 4; ++i) {
                                            p.appendNoise(2, dbfs(-16), C, 10 + i);
                                            p.appendNoise(3, dbfs(-42), LS | RS, 20 + i);
                                        }
                                    }},
                      ProgrammeCase{"LoudLfeIsIgnored", 44100,
                                    [](Programme& p) {
                                        p.appendNoise(8, dbfs(-20), L | R, 5);
                                        p.appendSine(6, 50, dbfs(-3), LFE);
                                        p.appendNoise(6, dbfs(-28), LS | RS | LFE, 6);
                                    }},
                      ProgrammeCase{"HighRateWithFades", 96000,
                                    [](Programme& p) {
                                        p.append(8, [&p](int c, long long n) {
                                            const double seconds = static_cast<double>(n) / p.rate;
                                            const double gain = dbfs(-40 + 3.5 * seconds);  // a slow fade in
                                            return c == 3
                                                       ? 0.0f
                                                       : static_cast<float>(
                                                             gain * std::sin(2 * M_PI * (250.0 + 150 * c) * seconds));
                                        });
                                        p.appendNoise(6, dbfs(-22), L | R | C | LS | RS, 8);
                                    }}),
    [](const ::testing::TestParamInfo<ProgrammeCase>& param) { return std::string(param.param.name); });

}  // namespace
