// SPDX-License-Identifier: MIT
// Where the radar's fixed numbers come from: the K-weighting's folded constants against their plain
// formulas, and the meter scale of the painter against its segment count.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KWeighting.hpp"
#include "Plot.hpp"

namespace {

TEST(RadarDesign, KWeightingConstantsAreTheirFormulasFolded) {
    const auto& d = morvel::loudness::KWeighting::design;
    EXPECT_EQ(d.shelfCornerHz, 1490);
    EXPECT_EQ(d.shelfGainDb, 4.04);
    EXPECT_EQ(d.shelfSlope, 0.99);
    EXPECT_EQ(d.highPassCornerHz, 38);
    EXPECT_EQ(d.highPassQ, 0.5);
    const double A = std::pow(10.0, d.shelfGainDb / 40);
    EXPECT_DOUBLE_EQ(d.shelfA, A);
    EXPECT_DOUBLE_EQ(d.shelfAngularCorner, 2 * std::numbers::pi * d.shelfCornerHz);
    EXPECT_DOUBLE_EQ(d.shelfQOverSine, std::sqrt(A) * std::sqrt((A + 1 / A) * (1 / d.shelfSlope - 1) + 2));
    EXPECT_DOUBLE_EQ(d.highPassAngularCorner, 2 * std::numbers::pi * d.highPassCornerHz);
}

TEST(RadarDesign, MeterScaleRunsFromBottomToTopOverTheSegments) {
    using Options = morvel::radar::Options;
    EXPECT_EQ(Options::meterSegments, 100);
    EXPECT_EQ(Options::meterBottom, -36);
    EXPECT_EQ(Options::meterTop, 18);
    EXPECT_EQ(Options::meterSpan, 54);
}

}  // namespace
